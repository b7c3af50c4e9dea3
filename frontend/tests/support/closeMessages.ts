import type { VueWrapper } from '@vue/test-utils'
import { NMessageProvider } from 'naive-ui'

/**
 * Unmounts WRAPPER after closing the messages its message providers show. A shown message keeps a
 * hide timer that its provider does not clear on unmount; left running, it fires after the test
 * file's window has gone.
 */
export function unmountClosingMessages(wrapper: VueWrapper): void {
  for (const provider of wrapper.findAllComponents(NMessageProvider)) (provider.vm as unknown as { destroyAll(): void }).destroyAll()
  wrapper.unmount()
}
