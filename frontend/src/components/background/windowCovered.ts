import { onCoveredChange } from '@/host/window'

// Whether another window covers all of this one, as the host tells it. Heard from the first ask on;
// a page without the bridge, or a display that cannot tell, counts as uncovered.

let covered = false
let listening = false

export function windowCovered(): boolean {
  if (!listening) {
    listening = true
    try {
      onCoveredChange((now) => (covered = now)).catch(() => undefined)
    } catch {
      // No bridge in this page: nothing will tell.
    }
  }
  return covered
}
