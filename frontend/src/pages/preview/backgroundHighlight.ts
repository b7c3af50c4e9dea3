import hljs from 'highlight.js'
import { highlightIntoBlocks, type HighlightAnswer } from './codeHighlight'

// One highlighter per page. A file asked for while another is still being highlighted replaces it:
// only the newest file is shown.
let worker: Worker | undefined
let pending: { id: number; resolve(blocks: string[]): void; reject(error: Error): void } | undefined
let lastId = 0
// Where no worker can run, the page highlights on its own thread, after the first screen is drawn.
let workerFailed = false

function stopWorker(): void {
  worker?.terminate()
  worker = undefined
}

function startWorker(): Worker | undefined {
  if (workerFailed || typeof Worker !== 'function') return undefined
  try {
    const started = new Worker(new URL('./codeHighlight.worker.ts', import.meta.url), { type: 'module' })
    started.onmessage = ({ data }: MessageEvent<HighlightAnswer>) => {
      if (pending?.id !== data.id) return
      const { resolve } = pending
      pending = undefined
      resolve(data.blocks)
    }
    started.onerror = (event) => {
      event.preventDefault()
      workerFailed = true
      stopWorker()
      // The file asked for is highlighted here instead.
      const asked = pending
      pending = undefined
      asked?.reject(new Error('the highlighter stopped'))
    }
    return started
  } catch {
    workerFailed = true
    return undefined
  }
}

function onThisThread(text: string, language: string): Promise<string[]> {
  return new Promise((resolve) => setTimeout(() => resolve(highlightIntoBlocks(hljs, text, language)), 0))
}

/** TEXT highlighted whole in LANGUAGE and cut into line blocks, made off the page's thread. */
export function highlightInBackground(text: string, language: string): Promise<string[]> {
  if (pending) {
    // The old file is no longer wanted; its highlighter stops where it is.
    pending.reject(new Error('another file is shown'))
    pending = undefined
    stopWorker()
  }
  worker ??= startWorker()
  if (!worker) return onThisThread(text, language)
  const id = ++lastId
  const answer = new Promise<string[]>((resolve, reject) => {
    pending = { id, resolve, reject }
  })
  worker.postMessage({ id, text, language })
  return answer.catch((error: Error) => (workerFailed ? onThisThread(text, language) : Promise.reject(error)))
}
