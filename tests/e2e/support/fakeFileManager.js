// A stand-in for the desktop's file manager on the session bus (org.freedesktop.FileManager1): it
// records the items it was asked to show.
import dbus from 'dbus-next'
import { leavingBus } from './busService.js'

const { Interface } = dbus.interface

class FileManager extends Interface {
  constructor() {
    super('org.freedesktop.FileManager1')
    this.shown = []
  }

  ShowItems(uris, startupId) {
    this.shown.push({ uris, startupId })
  }

  ShowFolders() {}

  ShowItemProperties() {}
}

FileManager.configureMembers({
  methods: {
    ShowItems: { inSignature: 'ass', outSignature: '' },
    ShowFolders: { inSignature: 'ass', outSignature: '' },
    ShowItemProperties: { inSignature: 'ass', outSignature: '' },
  },
})

export async function startFakeFileManager(sessionBusAddress) {
  const bus = dbus.sessionBus({ busAddress: sessionBusAddress })
  const manager = new FileManager()
  bus.export('/org/freedesktop/FileManager1', manager)
  await bus.requestName('org.freedesktop.FileManager1', 0)
  return {
    /** Every ShowItems call so far, each as {uris, startupId}. */
    get shown() {
      return manager.shown
    },
    /** Resolves once the name is given back and the connection closed. */
    stop: leavingBus(bus, 'org.freedesktop.FileManager1'),
  }
}
