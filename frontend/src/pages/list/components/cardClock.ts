import { onMounted, onUnmounted, ref } from 'vue'
import type { Unlisten } from '@/host/event'
import { getCurrentWindow } from '@/host/window'

// The cards' relative times ("3 min ago") count from one clock for the whole page. It moves once a
// minute while the window is shown, and at once when the window gets the focus again (as it does
// whenever it is shown), so no card keeps a time from when the list was last drawn.

export const CARD_CLOCK_TICK_MS = 60_000

/** The moment the shown relative times count from, ms since the epoch. */
export const cardNow = ref(Date.now())

let timer: ReturnType<typeof setInterval> | undefined
let focusListener: Promise<Unlisten | undefined> | undefined

function tick(): void {
  cardNow.value = Date.now()
}

async function tickWhileShown(): Promise<void> {
  // The list window runs on while hidden; its cards need no drawing then. Unsure counts as shown.
  if (await getCurrentWindow().isVisible().catch(() => true)) tick()
}

export function startCardClock(): void {
  stopCardClock()
  tick()
  timer = setInterval(() => void tickWhileShown(), CARD_CLOCK_TICK_MS)
  focusListener = getCurrentWindow()
    .onFocusChanged(({ payload: focused }) => {
      if (focused) tick()
    })
    .catch(() => undefined)
}

export function stopCardClock(): void {
  if (timer !== undefined) clearInterval(timer)
  timer = undefined
  void focusListener?.then((unlisten) => unlisten?.())
  focusListener = undefined
}

/** Runs the clock while the calling component is mounted. */
export function useCardClock(): void {
  onMounted(startCardClock)
  onUnmounted(stopCardClock)
}
