// A stand-in for logind on the session's private system bus: it records every Reboot request and
// restarts nothing.
import dbus from 'dbus-next'
import { leavingBus } from './busService.js'

const { Interface } = dbus.interface

class Manager extends Interface {
  constructor() {
    super('org.freedesktop.login1.Manager')
    this.reboots = []
    this.refusal = null
  }

  Reboot(interactive) {
    this.reboots.push({ interactive })
    if (this.refusal) throw new dbus.DBusError('org.freedesktop.DBus.Error.AccessDenied', this.refusal)
  }
}

Manager.configureMembers({ methods: { Reboot: { inSignature: 'b', outSignature: '' } } })

export async function startFakeLogin1(systemBusAddress) {
  const bus = dbus.sessionBus({ busAddress: systemBusAddress })
  const manager = new Manager()
  bus.export('/org/freedesktop/login1', manager)
  await bus.requestName('org.freedesktop.login1', 0)
  return {
    /** Every Reboot call so far, each as {interactive}. */
    get reboots() {
      return manager.reboots
    },
    /** Makes the next calls fail with this text, as logind does when it refuses; null accepts again. */
    refuseWith(text) {
      manager.refusal = text
    },
    /** Resolves once the name is given back and the connection closed. */
    stop: leavingBus(bus, 'org.freedesktop.login1'),
  }
}
