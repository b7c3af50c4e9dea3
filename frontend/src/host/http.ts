import { invoke } from './core'

// The host's fetch: the request runs natively (libcurl), limited to the program's fetch scope, and
// the body comes over in base64 chunks. See src/host/services/http_service.h for the wire.

export interface FetchInit {
  method?: string
  headers?: HeadersInit
  body?: string | ArrayBuffer | Uint8Array | null
  /** 0 answers a redirect as it is; redirects leaving the scope fail either way. */
  maxRedirections?: number
  /** Milliseconds. */
  connectTimeout?: number
  signal?: AbortSignal
}

interface SendAnswer {
  status: number
  statusText: string
  headers: [string, string][]
  url: string
  rid: number
}

interface BodyChunk {
  chunk: string
  done: boolean
}

function bytesOf(body: FetchInit['body']): number[] | null {
  if (body === undefined || body === null) return null
  if (typeof body === 'string') return Array.from(new TextEncoder().encode(body))
  return Array.from(body instanceof Uint8Array ? body : new Uint8Array(body))
}

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

function abortError(): Error {
  return new DOMException('The request was aborted', 'AbortError')
}

/** A response whose body stays in the host until it is read (or dropped with `cancelBody`). */
export class HttpResponse {
  readonly ok: boolean
  readonly status: number
  readonly statusText: string
  readonly url: string
  readonly headers = new Headers()
  private used = false

  constructor(private readonly rid: number, answer: SendAnswer) {
    this.status = answer.status
    this.ok = answer.status >= 200 && answer.status < 300
    this.statusText = answer.statusText
    this.url = answer.url
    for (const [name, value] of answer.headers) {
      try {
        this.headers.append(name, value)
      } catch {
        // A header the page's Headers cannot hold is left out rather than failing the response.
      }
    }
  }

  get bodyUsed(): boolean {
    return this.used
  }

  async arrayBuffer(): Promise<ArrayBuffer> {
    if (this.used) throw new TypeError('Body has already been consumed')
    this.used = true
    const parts: Uint8Array[] = []
    let length = 0
    for (;;) {
      const part = await invoke<BodyChunk>('plugin:http|fetch_read_body', { rid: this.rid })
      const bytes = decodeBase64(part.chunk)
      parts.push(bytes)
      length += bytes.length
      if (part.done) break
    }
    const whole = new Uint8Array(length)
    let offset = 0
    for (const part of parts) {
      whole.set(part, offset)
      offset += part.length
    }
    return whole.buffer
  }

  async text(): Promise<string> {
    return new TextDecoder().decode(await this.arrayBuffer())
  }

  async json<T = unknown>(): Promise<T> {
    return JSON.parse(await this.text()) as T
  }

  /** Frees the body without reading it. */
  async cancelBody(): Promise<void> {
    if (this.used) return
    this.used = true
    await invoke('plugin:http|fetch_cancel_body', { rid: this.rid })
  }
}

/**
 * Fetches URL through the host. Rejects with the host's text: "url not allowed on the configured
 * scope: URL" for a URL (or a redirect) outside the scope, a network error, a body over the size
 * cap, a timeout; with an AbortError when `signal` aborts it.
 */
export async function fetch(input: string | URL, init: FetchInit = {}): Promise<HttpResponse> {
  const { signal } = init
  if (signal?.aborted) throw abortError()
  const headers: [string, string][] = []
  new Headers(init.headers).forEach((value, name) => headers.push([name.toLowerCase(), value]))

  const rid = await invoke<number>('plugin:http|fetch', {
    clientConfig: {
      method: (init.method ?? 'GET').toUpperCase(),
      url: input.toString(),
      headers,
      data: bytesOf(init.body),
      maxRedirections: init.maxRedirections,
      connectTimeout: init.connectTimeout,
    },
  })
  const abort = () => void invoke('plugin:http|fetch_cancel', { rid }).catch(() => {})
  if (signal?.aborted) {
    abort()
    throw abortError()
  }
  signal?.addEventListener('abort', abort)
  try {
    const answer = await invoke<SendAnswer>('plugin:http|fetch_send', { rid })
    return new HttpResponse(answer.rid, answer)
  } catch (error) {
    if (signal?.aborted) throw abortError()
    throw error
  } finally {
    signal?.removeEventListener('abort', abort)
  }
}
