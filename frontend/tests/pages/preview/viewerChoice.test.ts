import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { previewKind, type PreviewKind } from '@/pages/preview/previewKind'
import CodePreview from '@/pages/preview/components/CodePreview.vue'
import PackagePreview from '@/pages/preview/components/PackagePreview.vue'
import TextPreview from '@/pages/preview/components/TextPreview.vue'
import { files } from './fakeFiles'
import { mountViewer, noticeOf } from './previewHarness'

vi.mock('@/host/fs', () => import('./fakeFiles'))
const archive = vi.hoisted(() => ({ entries: [] as { path: string; dir: boolean; date: number; size: number }[] }))
vi.mock('@/host/archive', () => ({ readArchiveEntries: async () => archive.entries }))

let wrapper: VueWrapper | undefined

beforeEach(() => {
  files.clear()
  archive.entries = [{ path: 'a.txt', dir: false, date: 1, size: 1 }]
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

describe('the viewer for a path', () => {
  test.each<[string, boolean, PreviewKind]>([
    ['/home/me/x.zip', true, 'folder'],
    ['/home/me/X.ZIP', false, 'archive'],
    ['/home/me/old.7z', false, 'archive'],
    ['/home/me/backup.tar.gz', false, 'archive'],
    ['/home/me/photo.JPG', false, 'image'],
    ['/home/me/clip.webm', false, 'video'],
    ['/home/me/tone.wav', false, 'audio'],
    ['/home/me/main.py', false, 'code'],
    // Code extensions are matched as written.
    ['/home/me/main.PY', false, 'unknown'],
    ['/home/me/page.html', false, 'code'],
    ['/home/me/report.docx', false, 'office'],
    ['/home/me/notes.md', false, 'text'],
    ['/home/me/letter.rtf', false, 'text'],
    ['/home/me/Makefile', false, 'unknown'],
    ['/home/me/data.bin', false, 'unknown'],
  ])('%s (folder: %s) shows the %s viewer', (path, isFolder, kind) => {
    expect(previewKind(path, isFolder)).toBe(kind)
  })
})

describe('size limits, at the byte', () => {
  const TEXT_LIMIT = 10 * 1024 * 1024
  const ARCHIVE_LIMIT = 1024 * 1024 * 1024

  test.each([
    ['a plain text just below the limit', TextPreview, '/f/notes.txt', TEXT_LIMIT - 1, '.text-view'],
    ['a plain text at the limit', TextPreview, '/f/notes.txt', TEXT_LIMIT, 'large-file'],
    ['an RTF file below the limit', TextPreview, '/f/letter.rtf', 10, 'nonsupport-preview-file'],
    ['an RTF file at the limit', TextPreview, '/f/letter.rtf', TEXT_LIMIT, 'large-file'],
    ['code just below the limit', CodePreview, '/f/main.js', TEXT_LIMIT - 1, '.__code__'],
    ['code at the limit', CodePreview, '/f/main.js', TEXT_LIMIT, 'large-file'],
    ['an archive just below the limit', PackagePreview, '/f/a.tar', ARCHIVE_LIMIT - 1, '.n-tree'],
    ['an archive at the limit', PackagePreview, '/f/a.tar', ARCHIVE_LIMIT, 'large-file'],
    ['a 7z archive at the limit', PackagePreview, '/f/old.7z', ARCHIVE_LIMIT, 'large-file'],
    ['a 7z archive below the limit', PackagePreview, '/f/old.7z', 10, 'nonsupport-preview-file'],
  ])('%s', async (_name, viewer, path, size, shown) => {
    files.set(path, { size, text: 'const a = 1\n' })
    wrapper = await mountViewer(viewer, path)
    if (shown.startsWith('.')) {
      expect(wrapper.find(shown).exists()).toBe(true)
      expect(wrapper.find('.preview-notice').exists()).toBe(false)
    } else {
      expect(noticeOf(wrapper)).toBe(shown)
    }
  })

  test.each([
    ['text', TextPreview, '/f/notes.txt'],
    ['code', CodePreview, '/f/main.js'],
  ])('a %s file whose size cannot be read shows the large-file notice', async (_name, viewer, path) => {
    files.set(path, { failure: 'permission denied', text: 'x' })
    wrapper = await mountViewer(viewer, path)
    expect(noticeOf(wrapper)).toBe('large-file')
  })
})

describe('an archive nested deep', () => {
  const nested = (folders: number) => Array.from({ length: folders }, (_, i) => `d${i}`).join('/') + '/leaf.txt'

  test.each([
    ['1,000 folders, at the bound, draws its tree', 1000, '.n-tree'],
    ['1,001 folders says it is too deep', 1001, 'Deeper than 1000 levels'],
    ['8,000 folders says it is too deep', 8000, 'Deeper than 1000 levels'],
  ])('%s', async (_name, folders, shown) => {
    files.set('/f/deep.tar', { size: 10, text: '' })
    archive.entries = [{ path: nested(folders), dir: false, date: 1, size: 1 }]
    wrapper = await mountViewer(PackagePreview, '/f/deep.tar')
    if (shown.startsWith('.')) {
      expect(wrapper.find(shown).exists()).toBe(true)
      expect(wrapper.find('.preview-notice').exists()).toBe(false)
    } else {
      expect(wrapper.find('.n-tree').exists()).toBe(false)
      expect(wrapper.get('.preview-notice').text()).toBe(shown)
    }
  })
})
