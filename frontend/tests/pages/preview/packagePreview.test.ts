import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import '../../support/sizedLayout'
import type { VueWrapper } from '@vue/test-utils'
import type { ArchiveEntry } from '@/utils/archiveTree'
import PackagePreview from '@/pages/preview/components/PackagePreview.vue'
import { files } from './fakeFiles'
import { mountViewer } from './previewHarness'

vi.mock('@/host/fs', () => import('./fakeFiles'))

const listings = new Map<string, ArchiveEntry[] | string>()
const calls: [string, string][] = []
vi.mock('@/host/archive', () => ({
  readArchiveEntries: async (kind: string, path: string) => {
    calls.push([kind, path])
    const listing = listings.get(path)
    if (typeof listing === 'string') throw listing
    return listing ?? []
  },
}))

const entry = (path: string, dir = false): ArchiveEntry => ({ path, dir, date: 1700000000, size: 4 })

let wrapper: VueWrapper

beforeEach(() => {
  files.clear()
  listings.clear()
  calls.length = 0
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const root = () => wrapper.find('.n-tree-node')
const messages = () => [...document.querySelectorAll('.n-message__content')].map((m) => m.textContent)

describe('the archive tree', () => {
  test.each([
    ['three files at the top', '/f/a.tar', 'tar', [entry('a'), entry('b'), entry('c')], '3个文件'],
    ['a folder holding two files', '/f/A.TAR.GZ', 'gzip', [entry('a/', true), entry('a/x'), entry('a/y')], '3个文件'],
    ['a RAR archive with an empty folder', '/f/b.rar', 'rar', [entry('docs', true)], '1个文件'],
  ])('%s: the root counts every node', async (_name, path, kind, entries, total) => {
    files.set(path, { size: 100 })
    listings.set(path, entries)
    wrapper = await mountViewer(PackagePreview, path)
    expect(calls).toEqual([[kind, path]])
    expect(root().find('.n-tree-node-content__text').text()).toBe(path.slice(3))
    expect(root().find('.n-tree-node-content__prefix').text()).toBe('📁')
    expect(root().find('.count-label').text()).toBe(total)
  })

  test('a listing that fails shows the message with its error, then no tree and no spinner', async () => {
    files.set('/f/bad.tar', { size: 100 })
    listings.set('/f/bad.tar', 'failed to read the tar archive: Damaged tar archive')
    wrapper = await mountViewer(PackagePreview, '/f/bad.tar')
    expect(messages()).toEqual(['Archive failed:failed to read the tar archive: Damaged tar archive'])
    expect(wrapper.find('.n-tree').exists()).toBe(false)
    expect(wrapper.find('.n-spin').exists()).toBe(false)
  })
})
