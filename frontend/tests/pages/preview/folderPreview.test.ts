import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import FolderPreview from '@/pages/preview/components/FolderPreview.vue'
import { updateFolderIcon } from '@/pages/preview/folderGlyphs'
import { attachFolderEntries, folderRoot } from '@/pages/preview/folderTree'
import { setTransport } from '@/host/transport'
import { FakeTransport } from '../../support/fakeTransport'
import { files, reads } from './fakeFiles'
import { mountViewer, settle } from './previewHarness'

vi.mock('@/host/fs', () => import('./fakeFiles'))

const dir = (name: string) => ({ name, isDirectory: true })
const file = (name: string) => ({ name, isDirectory: false })

describe('folder counts', () => {
  test('every entry read so far counts, an empty folder shows 0 and adds nothing', () => {
    setTransport(new FakeTransport('preview'))
    const root = folderRoot('/d')
    attachFolderEntries(root, root, [file('a.txt'), file('b.txt'), dir('empty'), dir('sub')], '/', ' files')
    expect([root.suffix, root.count]).toEqual(['4 files', 5])
    const [, , empty, sub] = root.children!
    expect(sub.key).toBe('/d/sub')
    expect([empty.prefix, empty.isLeaf, root.children![0].prefix, root.children![0].isLeaf]).toEqual(['📁', false, undefined, true])

    attachFolderEntries(root, empty, [], '/', ' files')
    expect([empty.suffix, root.suffix]).toEqual(['0', '4 files'])

    attachFolderEntries(root, sub, [file('x'), dir('deeper')], '/', ' files')
    expect([sub.suffix, root.suffix]).toEqual(['2 files', '6 files'])
    expect(sub.children!.map((c) => c.key)).toEqual(['/d/sub/x', '/d/sub/deeper'])
  })
})

test('a folder shows the open glyph while expanded and the closed one again when collapsed', () => {
  const node = { prefix: '📁' }
  updateFolderIcon({ node, action: 'expand' })
  expect(node.prefix).toBe('📂')
  updateFolderIcon({ node, action: 'collapse' })
  expect(node.prefix).toBe('📁')
  updateFolderIcon({ node: null, action: 'filter' })
})

describe('the folder tree', () => {
  let wrapper: VueWrapper

  beforeEach(() => {
    files.clear()
    reads.clear()
    files.set('/d', { entries: [file('a.txt'), file('b.txt'), dir('empty'), dir('locked')] })
    files.set('/d/empty', { entries: [] })
    files.set('/d/locked', { failure: 'permission denied' })
    files.set('/other', { entries: [file('z.txt')] })
  })
  afterEach(() => {
    wrapper?.unmount()
    document.body.innerHTML = ''
  })

  const node = (label: string) => wrapper.findAll('.n-tree-node').find((n) => n.find('.n-tree-node-content__text').text() === label)!
  const shown = () =>
    wrapper.findAll('.n-tree-node').map((n) => `${n.find('.n-tree-node-content__prefix').exists() ? n.find('.n-tree-node-content__prefix').text() : ''}${n.find('.n-tree-node-content__text').text()} ${n.find('.count-label').exists() ? n.find('.count-label').text() : ''}`.trim())

  async function click(label: string) {
    await node(label).find('.n-tree-node-content').trigger('click')
    await settle()
  }

  test('reads a folder when it opens, counts it, and switches the glyph', async () => {
    wrapper = await mountViewer(FolderPreview, '/d')
    expect(shown()).toEqual(['📁d'])
    await click('d')
    expect(shown()).toEqual(['📂d 4 files', 'a.txt', 'b.txt', '📁empty', '📁locked'])
    // The kit opens no folder that turns out empty.
    await click('empty')
    expect(shown()).toEqual(['📂d 4 files', 'a.txt', 'b.txt', '📁empty 0', '📁locked'])
  })

  test('a folder that cannot be read stays closed and is read again when opened again', async () => {
    wrapper = await mountViewer(FolderPreview, '/d')
    await click('d')
    await click('locked')
    expect(shown()).toEqual(['📂d 4 files', 'a.txt', 'b.txt', '📁empty', '📁locked'])
    await click('locked')
    expect(reads.get('/d/locked')).toBe(2)
  })

  test('another folder gets a new tree', async () => {
    wrapper = await mountViewer(FolderPreview, '/d')
    await click('d')
    await wrapper.setProps({ filePath: '/other' })
    await settle()
    expect(shown()).toEqual(['📁other'])
    await click('other')
    expect(shown()).toEqual(['📂other 1 files', 'z.txt'])
  })
})
