// A notification service (org.freedesktop.Notifications) on the session's private bus that only
// writes down what it is asked to show.
import dbus from 'dbus-next'
import { leavingBus } from './busService.js'
import { HANG_MS } from './bounds.js'

const { Interface } = dbus.interface

class Notifications extends Interface {
  constructor() {
    super('org.freedesktop.Notifications')
    this.shown = []
    this.waiters = []
  }

  Notify(appName, replacesId, icon, summary, body) {
    this.shown.push({ appName, icon, summary, body })
    for (const waiter of this.waiters.splice(0)) waiter()
    return this.shown.length
  }

  CloseNotification() {}

  GetCapabilities() {
    return ['body']
  }

  GetServerInformation() {
    return ['vellumine-test-notifications', 'vellumine', '1', '1.2']
  }
}

Notifications.configureMembers({
  methods: {
    Notify: { inSignature: 'susssasa{sv}i', outSignature: 'u' },
    CloseNotification: { inSignature: 'u', outSignature: '' },
    GetCapabilities: { inSignature: '', outSignature: 'as' },
    GetServerInformation: { inSignature: '', outSignature: 'ssss' },
  },
})

export async function startFakeNotifications(busAddress) {
  const bus = dbus.sessionBus({ busAddress })
  const service = new Notifications()
  bus.export('/org/freedesktop/Notifications', service)
  await bus.requestName('org.freedesktop.Notifications', 0)
  return {
    /** {appName, icon, summary, body} of each notification, in order. */
    shown: () => [...service.shown],
    /** Resolves once COUNT notifications have come. */
    async waitFor(count, timeoutMs = HANG_MS) {
      const deadline = Date.now() + timeoutMs
      while (service.shown.length < count) {
        const left = deadline - Date.now()
        if (left <= 0) throw new Error(`${service.shown.length} notifications, not ${count}`)
        await new Promise((resolve) => {
          const timer = setTimeout(resolve, left)
          service.waiters.push(() => {
            clearTimeout(timer)
            resolve()
          })
        })
      }
      return [...service.shown]
    },
    /** Resolves once the name is given back and the connection closed. */
    stop: leavingBus(bus, 'org.freedesktop.Notifications'),
  }
}
