import { describe, expect, test } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { NMessageProvider, useMessage } from 'naive-ui'
import { trackPendingTimers, type TimerGlobals } from './pendingTimers'

const realTimers = { setTimeout, clearTimeout, setInterval, clearInterval } as unknown as TimerGlobals
const pause = (ms: number) => new Promise((resolve) => realTimers.setTimeout(resolve, ms))

describe('ending pending timers', () => {
  test('timeouts and intervals still pending never fire; those fired or cleared are left alone', async () => {
    const timers = { ...realTimers }
    const end = trackPendingTimers(timers)
    const fired: string[] = []
    timers.setTimeout(() => fired.push('early'), 1)
    const cleared = timers.setTimeout(() => fired.push('cleared'), 5)
    timers.clearTimeout(cleared)
    timers.setTimeout(() => fired.push('late'), 40)
    timers.setInterval(() => fired.push('interval'), 40)
    timers.setTimeout((word) => fired.push(String(word)), 1, 'argument')
    await pause(20)
    end()
    await pause(120)
    expect(fired.sort()).toEqual(['argument', 'early'])
  })

  test("a shown message's hide timer ends with the file instead of firing after it", async () => {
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
    await pause(120)
    await flushPromises()
    expect(document.body.textContent).toContain('saved')
    page.unmount()
  })
})
