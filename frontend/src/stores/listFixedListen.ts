import { defineStore } from 'pinia'

/** Whether this window is pinned. Nothing saves it: every window starts unpinned. */
export const useListFixedListenStore = defineStore('listFixedListen', {
  state: () => ({ state: false }),
  actions: {
    stateData(): boolean {
      return this.state
    },
    fixed(): void {
      this.state = true
    },
    unfixed(): void {
      this.state = false
    },
  },
})
