import { afterEach, describe, expect, test, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { NMessageProvider, useMessage } from 'naive-ui'
import { trackPendingTimers, type TimerGlobals } from './pendingTimers'

// The clock is the test's own: whether a timer fires depends on the time it lets pass, never on how
// busy the machine is.
const fakeTimers = () => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] })

afterEach(() => vi.useRealTimers())

describe('ending pending timers', () => {
  test('timeouts and intervals still pending never fire; those fired or cleared are left alone', () => {
    fakeTimers()
    const timers = { setTimeout, clearTimeout, setInterval, clearInterval } as unknown as TimerGlobals
    const end = trackPendingTimers(timers)
    const fired: string[] = []
    timers.setTimeout(() => fired.push('early'), 1)
    const cleared = timers.setTimeout(() => fired.push('cleared'), 5)
    timers.clearTimeout(cleared)
    timers.setTimeout(() => fired.push('late'), 40)
    timers.setInterval(() => fired.push('interval'), 40)
    timers.setTimeout((word) => fired.push(String(word)), 1, 'argument')
    vi.advanceTimersByTime(20)
    end()
    vi.advanceTimersByTime(120)
    expect(fired.sort()).toEqual(['argument', 'early'])
  })

  test("a shown message's hide timer ends with the file instead of firing after it", async () => {
    fakeTimers()
    const end = trackPendingTimers()
    const Shows = defineComponent({
      setup() {
        useMessage().info('saved', { duration: 30 })
        return () => null
      },
    })
    const page = mount(defineComponent({ render: () => h(NMessageProvider, () => h(Shows)) }), { attachTo: document.body })
    await flushPromises()
    end()
    await vi.advanceTimersByTimeAsync(120)
    await flushPromises()
    expect(document.body.textContent).toContain('saved')
    page.unmount()
  })
})
