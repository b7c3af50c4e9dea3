// A StatusNotifierWatcher on the session's private bus, so the program's tray item has somewhere to
// register; and a client for that item and its menu (com.canonical.dbusmenu).
import dbus from 'dbus-next'
import { HANG_MS } from './bounds.js'

const { Interface } = dbus.interface

class Watcher extends Interface {
  constructor() {
    super('org.kde.StatusNotifierWatcher')
    this.items = []
    this.waiters = []
  }

  get RegisteredStatusNotifierItems() { return this.items }
  get IsStatusNotifierHostRegistered() { return true }
  get ProtocolVersion() { return 0 }

  RegisterStatusNotifierItem(service) {
    // An item names either its bus name or its object path; the sender is its bus name.
    this.items.push(service)
    for (const resolve of this.waiters.splice(0)) resolve(service)
  }

  RegisterStatusNotifierHost() {}
}

Watcher.configureMembers({
  properties: {
    RegisteredStatusNotifierItems: { signature: 'as', access: 'read' },
    IsStatusNotifierHostRegistered: { signature: 'b', access: 'read' },
    ProtocolVersion: { signature: 'i', access: 'read' },
  },
  methods: {
    RegisterStatusNotifierItem: { inSignature: 's', outSignature: '' },
    RegisterStatusNotifierHost: { inSignature: 's', outSignature: '' },
  },
  signals: {
    StatusNotifierItemRegistered: { signature: 's' },
    StatusNotifierItemUnregistered: { signature: 's' },
    StatusNotifierHostRegistered: { signature: '' },
  },
})

export async function startTrayWatcher(busAddress) {
  const bus = dbus.sessionBus({ busAddress })
  const watcher = new Watcher()
  // Remember who registered: RegisterStatusNotifierItem may pass only an object path.
  const senders = []
  bus.on('message', (message) => {
    if (message.member === 'RegisterStatusNotifierItem') senders.push({ sender: message.sender, service: message.body[0] })
  })
  bus.export('/StatusNotifierWatcher', watcher)
  await bus.requestName('org.kde.StatusNotifierWatcher', 0)

  const itemAddress = () => {
    const { sender, service } = senders[senders.length - 1]
    return service.startsWith('/') ? { name: sender, path: service } : { name: service, path: '/StatusNotifierItem' }
  }

  return {
    async waitForItem(timeoutMs = HANG_MS) {
      if (!senders.length) {
        await new Promise((resolve, reject) => {
          const timer = setTimeout(() => reject(new Error('no tray item registered')), timeoutMs)
          watcher.waiters.push(() => { clearTimeout(timer); resolve() })
        })
      }
      const { name, path } = itemAddress()
      const object = await bus.getProxyObject(name, path)
      const item = object.getInterface('org.kde.StatusNotifierItem')
      const properties = object.getInterface('org.freedesktop.DBus.Properties')
      const menuPath = (await properties.Get('org.kde.StatusNotifierItem', 'Menu')).value
      const menu = (await bus.getProxyObject(name, menuPath)).getInterface('com.canonical.dbusmenu')
      const entryFields = (props) => {
        const known = { label: props.label?.value, type: props.type?.value, toggleState: props['toggle-state']?.value }
        return Object.fromEntries(Object.entries(known).filter(([, value]) => value !== undefined))
      }
      // Top-level entries as {id, label, type, toggleState} in menu order (separators left out).
      const readEntries = async () => {
        const [, layout] = await menu.GetLayout(0, -1, [])
        return layout[2]
          .map((child) => child.value)
          .map(([id, props]) => ({ id, ...entryFields(props) }))
          .filter((entry) => entry.type !== 'separator')
      }
      const click = (id) => menu.Event(id, 'clicked', new dbus.Variant('i', 0), 0)
      return {
        activate: () => item.Activate(0, 0),
        entries: readEntries,
        click,
        // A panel that reads the layout once and then keeps it: it takes in the entries' changed
        // properties, and reads the layout again only when told that it changed. Its clicks use
        // the ids it holds.
        async keptMenu() {
          let entries = []
          let layoutChanges = 0
          menu.on('ItemsPropertiesUpdated', (updated) => {
            for (const [id, props] of updated) {
              const entry = entries.find((kept) => kept.id === id)
              if (entry) Object.assign(entry, entryFields(props))
            }
          })
          menu.on('LayoutUpdated', async () => {
            layoutChanges++
            entries = await readEntries()
          })
          // Read after subscribing: the bus takes the subscriptions first.
          entries = await readEntries()
          return {
            entries: () => entries.map((entry) => ({ ...entry })),
            layoutChanges: () => layoutChanges,
            click,
          }
        },
        // What a panel does when it opens the menu and closes it again.
        async openAndCloseMenu() {
          await menu.AboutToShow(0)
          await menu.Event(0, 'opened', new dbus.Variant('i', 0), 0)
          await menu.Event(0, 'closed', new dbus.Variant('i', 0), 0)
        },
      }
    },
    stop() { bus.disconnect() },
  }
}
