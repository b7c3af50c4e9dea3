import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createRouter, createWebHistory, RouterView } from 'vue-router'
import { NConfigProvider, NMessageProvider } from 'naive-ui'
import hljs from 'highlight.js'
import { setTransport } from '@/host/transport'
import { registerCustomIcons } from '@/icons/customIcons'
import { currentLanguage } from '@/services/locale'
import PreviewPage from '@/pages/preview/PreviewPage.vue'
import { FakeTransport } from '../../support/fakeTransport'
import { files } from './fakeFiles'
import { LABELS, settle } from './previewHarness'

vi.mock('@/host/fs', () => import('./fakeFiles'))

let host: FakeTransport
let page: VueWrapper

beforeEach(() => {
  files.clear()
  files.set('/home/me/main.js', { size: 2048, text: 'let a = 1\n' })
  files.set('/home/me/notes.txt', { size: 12, text: 'plain words\n' })
  files.set('/home/me/src', { entries: [] })
  host = new FakeTransport('preview')
  setTransport(host)
  registerCustomIcons()
  currentLanguage.value.pages.preview = { ...LABELS }
})
afterEach(() => {
  page?.unmount()
  document.body.innerHTML = ''
})

async function openPage(address: string) {
  const router = createRouter({ history: createWebHistory(), routes: [{ path: '/preview', component: PreviewPage }] })
  await router.push(address)
  const Window = defineComponent({ render: () => h(NConfigProvider, { hljs }, () => h(NMessageProvider, () => h(RouterView))) })
  page = mount(Window, { global: { plugins: [router] }, attachTo: document.body })
  await settle()
}

const header = () => page.find('.file-name').text()
const footer = () => page.find('.preview-footer').text()
const kind = () => page.find('.preview-content').attributes('data-kind')
const reload = async (payload: unknown) => {
  host.deliver({ event: 'reload-preview', windowLabel: 'list', payload })
  await settle()
}

describe('the preview page', () => {
  test('shows the file from its address with its name, type and size', async () => {
    await openPage(`/preview?filePath=${encodeURIComponent('/home/me/main.js')}&isFolder=false`)
    expect(header()).toBe('File: main.js')
    expect(footer()).toBe('Size:2.00KBType:JavaScript')
    expect(kind()).toBe('code')
  })

  test('a folder shows the folder type and no size', async () => {
    await openPage(`/preview?filePath=${encodeURIComponent('/home/me/src')}&isFolder=true`)
    expect(footer()).toBe('Type:Folder')
    expect(kind()).toBe('folder')
  })

  test('a file whose size cannot be read keeps the first values', async () => {
    await openPage(`/preview?filePath=${encodeURIComponent('/home/me/gone.js')}&isFolder=false`)
    expect(footer()).toBe('Size:0BType:application/octet-stream')
  })

  test('reload-preview switches the viewer and the address in place; the same target changes nothing', async () => {
    await openPage(`/preview?filePath=${encodeURIComponent('/home/me/main.js')}&isFolder=false`)
    const historyLength = window.history.length
    await reload({ filePath: '/home/me/notes.txt', isFolder: false })
    expect(kind()).toBe('text')
    expect(header()).toBe('File: notes.txt')
    expect(footer()).toBe('Size:12BType:text/plain')
    expect(window.location.pathname + window.location.search).toBe(`/preview?filePath=${encodeURIComponent('/home/me/notes.txt')}&isFolder=false`)
    expect(window.history.length).toBe(historyLength)
    expect(page.find('.text-view').text()).toBe('plain words')

    const replaced = vi.spyOn(window.history, 'replaceState')
    await reload({ filePath: '/home/me/notes.txt', isFolder: false })
    expect(replaced).not.toHaveBeenCalled()

    await reload({ filePath: '/home/me/src', isFolder: true })
    expect(kind()).toBe('folder')
    expect(window.location.search).toBe(`?filePath=${encodeURIComponent('/home/me/src')}&isFolder=true`)
  })

  test('stops listening when it closes', async () => {
    await openPage(`/preview?filePath=${encodeURIComponent('/home/me/main.js')}&isFolder=false`)
    page.unmount()
    const replaced = vi.spyOn(window.history, 'replaceState')
    host.deliver({ event: 'reload-preview', windowLabel: 'list', payload: { filePath: '/home/me/notes.txt', isFolder: false } })
    expect(replaced).not.toHaveBeenCalled()
  })
})
