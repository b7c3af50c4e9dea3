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

  // How calls, answers, events and large texts travel, and the sizes, are the host's: see
  // src/host/bridge_transport.h.
  const transport = __VELLUMINE_TRANSPORT__
  const HELD_PATH = transport.heldPath
  const LONG_CHARS = transport.longChars
  const PIECE_CHARS = transport.pieceChars
  // Leads every piece: the channel would take a byte-order mark from the start of a piece.
  const PIECE_LEAD = transport.pieceLead
  // A few pieces travel at once: enough to keep the way busy, few enough that another window's
  // call waits for them only a moment.
  const PIECES_IN_FLIGHT = 4
  // Every character as sent: a text decoded by the request itself would lose a byte-order mark at
  // the start of each part.
  const utf8 = new TextDecoder('utf-8', { ignoreBOM: true })

  function fetchHeld(ticket) {
    return new Promise(function (resolve, reject) {
      const request = new XMLHttpRequest()
      const gone = function () {
        reject(new Error('the host message ' + ticket + ' is gone'))
      }
      request.open('GET', HELD_PATH + ticket)
      request.responseType = 'arraybuffer'
      request.onload = function () {
        if (request.status === 200) resolve(utf8.decode(request.response))
        else gone()
      }
      request.onerror = gone
      request.send()
    })
  }

  function pointerTokens(pointer) {
    return pointer.split('/').slice(1).map(function (token) {
      return token.replace(/~1/g, '/').replace(/~0/g, '~')
    })
  }

  // The engine's gc(), which the program gives pages; taken before the page's own scripts run,
  // which could name something else gc.
  const collectGarbage = typeof gc === 'function' ? gc : null
  const COLLECT_AFTER_MS = 1000
  let collectTimer = 0
  // A large text leaves garbage in the page's heap (the parts fetched, the pieces sent) that the
  // engine may keep for minutes while the page sits idle: once no large text has come or gone for
  // a moment, the page collects it.
  function collectGarbageSoon() {
    if (!collectGarbage) return
    clearTimeout(collectTimer)
    collectTimer = setTimeout(function () {
      collectGarbage()
    }, COLLECT_AFTER_MS)
  }

  // A held description's tickets: its JSON text's, if it has one, then each long string's parts.
  function ticketsOf(held) {
    return [].concat.apply(held.jsonTicket ? [held.jsonTicket] : [], held.texts.map(function (text) {
      return text.slice(1)
    }))
  }

  // The tickets' texts, fetched one after the other: parts fetched side by side arrive back to back
  // and hold the page's main thread for as long as all of them take to read, while one at a time
  // the page does its own work between them. Once one cannot be fetched, the rest are released.
  function fetchInTurn(tickets) {
    const texts = []
    const next = function () {
      if (texts.length === tickets.length) return Promise.resolve(texts)
      return fetchHeld(tickets[texts.length]).then(function (text) {
        texts.push(text)
        return next()
      })
    }
    return next().catch(function (error) {
      for (const ticket of tickets.slice(texts.length + 1)) bridge.releaseHeld(ticket)
      throw error
    })
  }

  // The value a held description stands for, once its texts are fetched.
  function fetchDescribed(heldJson) {
    const held = JSON.parse(heldJson)
    return fetchInTurn(ticketsOf(held)).then(function (fetched) {
      collectGarbageSoon()
      let at = held.jsonTicket ? 1 : 0
      let value = parse(held.jsonTicket ? fetched[0] : held.json)
      held.texts.forEach(function (text) {
        const whole = fetched.slice(at, at + text.length - 1).join('')
        at += text.length - 1
        const tokens = pointerTokens(text[0])
        if (tokens.length === 0) {
          value = whole
          return
        }
        let holder = value
        for (const token of tokens.slice(0, -1)) holder = holder[token]
        holder[tokens[tokens.length - 1]] = whole
      })
      return value
    })
  }

  function releaseDescribed(heldJson) {
    for (const ticket of ticketsOf(JSON.parse(heldJson))) bridge.releaseHeld(ticket)
  }

  function settle(call, ok, value) {
    if (ok) call.resolve(value)
    else call.reject(value)
  }

  // Events reach the handlers in the order the host sent them, also while one is being fetched.
  // Each entry's payload() reads its payload; it is undefined while fetched, null when lost.
  const inbox = []

  function dispatchEvent(entry) {
    const handlers = listeners.get(entry.name)
    if (!handlers || handlers.size === 0) return
    const event = { event: entry.name, windowLabel: entry.sourceLabel, payload: entry.payload() }
    for (const handler of Array.from(handlers)) {
      try {
        handler(event)
      } catch (error) {
        console.error(error)
      }
    }
  }

  function drainInbox() {
    while (inbox.length > 0 && inbox[0].payload !== undefined) {
      const entry = inbox.shift()
      if (entry.payload !== null) dispatchEvent(entry)
    }
  }

  const webChannel = new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.vellumine
    bridge.answered.connect(function (id, ok, valueJson) {
      const call = pending.get(id)
      if (!call) return
      pending.delete(id)
      settle(call, ok, parse(valueJson))
    })
    bridge.heldAnswered.connect(function (id, ok, heldJson) {
      const call = pending.get(id)
      if (!call) {
        releaseDescribed(heldJson)
        return
      }
      pending.delete(id)
      fetchDescribed(heldJson).then(function (value) {
        settle(call, ok, value)
      }, function (error) {
        call.reject(String(error))
      })
    })
    bridge.eventArrived.connect(function (name, payloadJson, sourceLabel) {
      inbox.push({ name: name, sourceLabel: sourceLabel, payload: function () {
        return parse(payloadJson)
      } })
      drainInbox()
    })
    bridge.heldEventArrived.connect(function (name, heldJson, sourceLabel) {
      const handlers = listeners.get(name)
      if (!handlers || handlers.size === 0) {
        releaseDescribed(heldJson)
        return
      }
      const entry = { name: name, sourceLabel: sourceLabel, payload: undefined }
      inbox.push(entry)
      fetchDescribed(heldJson).then(function (payload) {
        entry.payload = function () {
          return payload
        }
      }, function (error) {
        console.error(error)
        entry.payload = null
      }).then(drainInbox)
    })
    // Calls an earlier document of this page left half sent are given up before this one's.
    bridge.pageStarted()
    for (const send of queued.splice(0)) send(bridge)
  })
  // The channel's own replies for the replaced document find no callback here; drop them instead of
  // throwing inside the channel.
  const handleResponse = webChannel.handleResponse
  webChannel.handleResponse = function (message) {
    if (message && typeof webChannel.execCallbacks[message.id] !== 'function') return
    handleResponse(message)
  }

  // The JSON text of ARGS with its long strings left out (null in their place), and those strings
  // with the JSON pointers of their places.
  function splitArguments(args) {
    const places = new Map()
    const longStrings = []
    let first = true
    const json = JSON.stringify(args, function (key, value) {
      // The first call is for ARGS itself; the others name their holder.
      const pointer = first ? '' : places.get(this) + '/' + String(key).replace(/~/g, '~0').replace(/\//g, '~1')
      first = false
      if (typeof value === 'string' && value.length >= LONG_CHARS) {
        longStrings.push([pointer, value])
        return null
      }
      if (value !== null && typeof value === 'object') places.set(value, pointer)
      return value
    })
    return { json: json === undefined ? '{}' : json, longStrings: longStrings }
  }

  function send(b, id, cmd, split) {
    if (split.longStrings.length === 0 && split.json.length <= PIECE_CHARS) {
      b.invoke(id, cmd, split.json)
      return
    }
    const texts = [split.json].concat(split.longStrings.map(function (entry) {
      return entry[1]
    }))
    b.openCall(id, cmd, JSON.stringify(split.longStrings.map(function (entry) {
      return entry[0]
    })))
    let index = 0
    let offset = 0
    let inFlight = 0
    const pump = function () {
      // Answered already (refused, or past what the host takes): the rest stays here.
      if (!pending.has(id)) return
      while (inFlight < PIECES_IN_FLIGHT && index < texts.length) {
        const text = texts[index]
        let end = Math.min(text.length, offset + PIECE_CHARS)
        // A surrogate pair stays in one piece.
        const last = text.charCodeAt(end - 1)
        if (end < text.length && last >= 0xd800 && last <= 0xdbff) end--
        const piece = PIECE_LEAD + text.slice(offset, end)
        const at = index
        if (end === text.length) {
          index++
          offset = 0
        } else {
          offset = end
        }
        inFlight++
        b.appendText(id, at, piece, taken)
      }
      if (inFlight === 0 && index === texts.length) {
        b.closeCall(id)
        collectGarbageSoon()
      }
    }
    const taken = function () {
      inFlight--
      pump()
    }
    pump()
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      let split
      try {
        split = splitArguments(args === undefined ? {} : args)
      } catch (error) {
        reject(String(error))
        return
      }
      const id = nextCallId
      nextCallId = nextCallId >= 0x7fffffff ? 1 : nextCallId + 1
      pending.set(id, { resolve: resolve, reject: reject })
      whenConnected(function (b) {
        send(b, id, String(cmd), split)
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
