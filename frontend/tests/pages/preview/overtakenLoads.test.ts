import { afterEach, beforeEach, expect, test, vi } from 'vitest'
import '../../support/sizedLayout'
import type { VueWrapper } from '@vue/test-utils'
import CodePreview from '@/pages/preview/components/CodePreview.vue'
import MarkdownPreview from '@/pages/preview/components/MarkdownPreview.vue'
import PackagePreview from '@/pages/preview/components/PackagePreview.vue'
import PlainTextPreview from '@/pages/preview/components/PlainTextPreview.vue'
import TextPreview from '@/pages/preview/components/TextPreview.vue'
import { files, gate } from './fakeFiles'
import { mountViewer, settle } from './previewHarness'

vi.mock('@/host/fs', () => import('./fakeFiles'))
vi.mock('@/host/archive', () => ({
  readArchiveEntries: async (_kind: string, path: string) => [{ path: path.endsWith('slow.tar') ? 'slow.txt' : 'fast.txt', dir: false, date: 1, size: 1 }],
}))

let wrapper: VueWrapper

beforeEach(() => files.clear())
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

// A slow first file, then a fast second one while the first is still being read: the view ends on
// the second whatever order the answers come in.
test.each([
  ['plain text', PlainTextPreview, '.txt', '.text-view'],
  ['plain text through the text viewer', TextPreview, '.txt', '.text-view'],
  ['markdown', MarkdownPreview, '.md', '.markdown-preview'],
  ['code', CodePreview, '.js', '.__code__'],
  ['archive', PackagePreview, '.tar', '.n-tree'],
])('%s: a slow load overtaken by a newer one is dropped', async (_name, viewer, extension, shown) => {
  const slow = gate()
  files.set(`/f/slow${extension}`, { text: 'slow text', gate: slow.gate })
  files.set(`/f/fast${extension}`, { text: 'fast text' })
  wrapper = await mountViewer(viewer, `/f/slow${extension}`)
  await wrapper.setProps({ filePath: `/f/fast${extension}` })
  await settle()
  slow.open()
  await settle()
  expect(wrapper.find(shown).text()).toContain('fast')
  expect(wrapper.find(shown).text()).not.toContain('slow')
})
