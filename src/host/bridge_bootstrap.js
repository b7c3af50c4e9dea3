// Runs in every page before its own scripts: connects the web channel and defines
// window.__vellumine. __VELLUMINE_FACTS__ is replaced by the host with the window's facts.
(function () {
  'use strict'
  // Only the program's own pages get the bridge. Anything else a window may end up showing (an
  // error page, about:blank, data:) loses even the channel's transport; the host refuses its calls
  // and sends it no events either way.
  if (location.protocol !== 'app:' || location.host !== 'localhost') {
    try {
      delete window.qt
    } catch (error) {
      // Not removable in this engine: the host's checks still hold.
    }
    return
  }
  const facts = __VELLUMINE_FACTS__
  const pending = new Map()
  const listeners = new Map()
  const queued = []
  let bridge = null
  // A reloaded page keeps its channel: answers to calls of the document it replaced still arrive.
  // Call ids start at a random point, so such an answer never settles a call of this document.
  let nextCallId = (crypto.getRandomValues(new Uint32Array(1))[0] >>> 1) || 1

  function whenConnected(send) {
    if (bridge) send(bridge)
    else queued.push(send)
  }

  function parse(text) {
    try {
      return JSON.parse(text)
    } catch (error) {
      return text
    }
  }

  const webChannel = new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.vellumine
    bridge.answered.connect(function (id, ok, valueJson) {
      const call = pending.get(id)
      if (!call) return
      pending.delete(id)
      const value = parse(valueJson)
      if (ok) call.resolve(value)
      else call.reject(value)
    })
    bridge.eventArrived.connect(function (name, payloadJson, sourceLabel) {
      const handlers = listeners.get(name)
      if (!handlers) return
      const event = { event: name, windowLabel: sourceLabel, payload: parse(payloadJson) }
      for (const handler of Array.from(handlers)) {
        try {
          handler(event)
        } catch (error) {
          console.error(error)
        }
      }
    })
    for (const send of queued.splice(0)) send(bridge)
  })
  // The channel's own replies for the replaced document find no callback here; drop them instead of
  // throwing inside the channel.
  const handleResponse = webChannel.handleResponse
  webChannel.handleResponse = function (message) {
    if (message && typeof webChannel.execCallbacks[message.id] !== 'function') return
    handleResponse(message)
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      let text
      try {
        text = JSON.stringify(args === undefined ? {} : args)
      } catch (error) {
        reject(String(error))
        return
      }
      const id = nextCallId
      nextCallId = nextCallId >= 0x7fffffff ? 1 : nextCallId + 1
      pending.set(id, { resolve: resolve, reject: reject })
      whenConnected(function (b) {
        b.invoke(id, String(cmd), text === undefined ? '{}' : text)
      })
    })
  }

  function listen(event, handler) {
    let handlers = listeners.get(event)
    if (!handlers) listeners.set(event, (handlers = new Set()))
    const entry = function (e) { handler(e) }
    handlers.add(entry)
    return Promise.resolve(function unlisten() {
      handlers.delete(entry)
    })
  }

  const api = Object.freeze({
    label: facts.label,
    platform: facts.platform,
    separator: facts.separator,
    invoke: invoke,
    listen: listen,
    emit: function (event, payload) {
      return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload }).then(function () {})
    },
    emitTo: function (label, event, payload) {
      return invoke('plugin:event|emit_to', { target: label, event: event, payload: payload === undefined ? null : payload }).then(function () {})
    },
  })
  // Links meant for a new window (target "_blank", or Ctrl or Shift held) open in the system's
  // default handler instead of the web view.
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null
    if (!link) return
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return
    let url
    try {
      url = new URL(link.href, document.baseURI)
    } catch (error) {
      return
    }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return
    event.preventDefault()
    invoke('plugin:opener|open_url', { url: url.href }).catch(function (error) {
      console.error(error)
    })
  })

  Object.defineProperty(window, '__vellumine', { value: api, enumerable: false, configurable: false, writable: false })
})()
