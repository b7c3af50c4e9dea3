import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { NMessageProvider } from 'naive-ui'
import { setTransport } from '@/host/transport'
import { currentLanguage } from '@/services/locale'
import UpdaterPage from '@/pages/updater/UpdaterPage.vue'
import { FakeTransport } from '../../support/fakeTransport'
import { clearLog } from '../../support/logSpy'

vi.mock('@/host/log', () => import('../../support/logSpy'))

const LABELS = {
  versionName: 'New version',
  updateNotes: 'No notes',
  viewMoreBtn: 'More',
  downloadingTitle: 'Downloading',
  downloadNowBtn: 'Download now',
  restartDownloadBtn: 'Download again',
  restartImmediatelyBtn: 'Restart now',
}
const RID = 5
const MIB = 1024 * 1024

let host: FakeTransport
let page: VueWrapper | undefined
let finishDownload: (error?: string) => void = () => undefined

interface Release {
  version: string
  date?: string
  body?: string
}

/** The updater window whose check answers RELEASE (a thrown text fails it). */
async function openUpdater(release: Release | null | (() => never)) {
  host = new FakeTransport('updater')
  host
    .on('plugin:updater|check', () =>
      typeof release === 'function' ? release() : release && { rid: RID, currentVersion: '0.3.0', date: '', body: '', rawJson: {}, ...release },
    )
    .on('plugin:updater|download', () => new Promise((resolve, reject) => (finishDownload = (error) => (error ? reject(error) : resolve(null)))))
    .on('plugin:updater|install', () => null)
    .on('plugin:process|restart', () => null)
    .on('plugin:window|unminimize', () => null)
    .on('plugin:window|set_focus', () => null)
    .on('plugin:opener|open_url', () => null)
  setTransport(host)
  currentLanguage.value.pages.updater = { ...LABELS }
  const Window = defineComponent({ render: () => h(NMessageProvider, () => h(UpdaterPage)) })
  page = mount(Window, { attachTo: document.body })
  await flushPromises()
}

const part = (name: string) => page!.find(`[data-test="${name}"]`)
const text = (name: string) => part(name).text()
const commands = () => host.calls.map((c) => c.cmd)
const send = (payload: unknown) => host.deliver({ event: `updater://download/${RID}`, windowLabel: '', payload })
const footerButton = () => part('footer').find('button')

async function clickFooter() {
  await footerButton().trigger('click')
  await flushPromises()
}

/** One second of the speed timer. */
async function tick() {
  vi.advanceTimersByTime(1000)
  await flushPromises()
}

beforeEach(() => {
  clearLog()
  // Only the speed timer's clock is faked; the rest of the page runs on real time.
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] })
})

afterEach(() => {
  page?.unmount()
  page = undefined
  document.body.innerHTML = ''
  setTransport(undefined)
  vi.useRealTimers()
})

describe('the release', () => {
  test('version, pre-release tag, local date and notes with single line breaks kept', async () => {
    await openUpdater({ version: '1.2.0-beta.1', date: '2025-03-01T10:00:00Z', body: '## Fixed\nline one\nline two' })
    expect(part('loading').exists()).toBe(false)
    expect(text('version')).toBe('1.2.0-beta.1')
    expect(text('pre-release')).toBe('Pre-release')
    expect(text('date')).toBe(new Date('2025-03-01T10:00:00Z').toLocaleDateString())
    expect(part('notes').html()).toContain('<h2>Fixed</h2>')
    expect(part('notes').html()).toContain('line one<br>line two')
    expect(footerButton().text()).toBe('Download now')
  })

  test.each([
    ['a final version, no date, no notes', { version: '1.2.0', date: '', body: '' }, '1.2.0'],
    ['no version text', { version: '' }, 'New version'],
  ])('%s', async (_name, release, version) => {
    await openUpdater(release)
    expect(text('version')).toBe(version)
    expect(part('pre-release').exists()).toBe(false)
    expect(part('date').exists()).toBe(false)
    expect(text('notes')).toBe('No notes')
  })

  test.each([
    ['no release', null],
    ['a failed check', () => { throw 'no endpoint answered' }],
  ] as const)('%s keeps the spinner, with neither footer nor progress', async (_name, release) => {
    await openUpdater(release as never)
    expect(part('loading').exists()).toBe(true)
    expect(part('footer').exists()).toBe(false)
    expect(part('progress').exists()).toBe(false)
  })

  test('markup, handlers and script links in the notes run nothing; web and mail links open outside', async () => {
    const globals = window as unknown as { ran?: number }
    delete globals.ran
    await openUpdater({
      version: '1.2.0',
      body: [
        '<script>window.ran = 1</script>',
        '<img src="x" onerror="window.ran = 2">',
        '[bad](javascript:window.ran=3) [web](https://example.org/notes) [mail](mailto:team@example.org)',
      ].join('\n\n'),
    })
    const notes = part('notes')
    expect(notes.findAll('script')).toHaveLength(0)
    expect(notes.findAll('img')).toHaveLength(0)
    expect(notes.text()).toContain('<script>window.ran = 1</script>')
    for (const link of notes.findAll('a')) await link.trigger('click')
    await flushPromises()
    expect(globals.ran).toBeUndefined()
    expect(host.calls.filter((c) => c.cmd === 'plugin:opener|open_url').map((c) => c.args.url)).toEqual([
      'https://example.org/notes',
      'mailto:team@example.org',
    ])
    expect(window.location.href).not.toContain('example.org')
  })
})

describe('the download', () => {
  test('progress and speed each second, then the window comes forward and the update installs and relaunches', async () => {
    await openUpdater({ version: '1.2.0' })
    await clickFooter()
    expect(part('footer').exists()).toBe(false)
    expect(text('speed')).toBe('0 KB/s')

    send({ event: 'Started', data: { contentLength: 2 * MIB } })
    for (const [chunk, speed] of [
      [1023, '1023 B/s'],
      [1024, '1.00 KB/s'],
      [1_572_864, '1.50 MB/s'],
    ] as const) {
      send({ event: 'Progress', data: { chunkLength: chunk } })
      await tick()
      expect(text('speed')).toBe(speed)
    }
    expect(text('percent')).toBe('75.1%')
    expect(text('sizes')).toMatch(/^1\.50MB \/ 2\.00MB/)

    send({ event: 'Finished' })
    finishDownload()
    await flushPromises()
    expect(commands()).toEqual(expect.arrayContaining(['plugin:window|unminimize', 'plugin:window|set_focus']))
    expect(footerButton().text()).toBe('Restart now')
    await clickFooter()
    expect(commands().slice(-2)).toEqual(['plugin:updater|install', 'plugin:process|restart'])
  })

  test('an unknown size leaves the percent at 0 and reads as 0.00MB', async () => {
    await openUpdater({ version: '1.2.0' })
    await clickFooter()
    send({ event: 'Started', data: { contentLength: null } })
    send({ event: 'Progress', data: { chunkLength: MIB } })
    await flushPromises()
    expect(text('percent')).toBe('0.0%')
    expect(text('sizes')).toMatch(/^1\.00MB \/ 0\.00MB/)
  })

  test('a failure shows the dialog; downloading again counts from 0', async () => {
    await openUpdater({ version: '1.2.0' })
    await clickFooter()
    send({ event: 'Started', data: { contentLength: 1000 } })
    send({ event: 'Progress', data: { chunkLength: 500 } })
    finishDownload('connection reset')
    await flushPromises()
    expect(document.body.textContent).toContain('下载失败')
    expect(document.body.textContent).toContain('安装包下载失败，请检查网络连接并重新下载。')
    expect(footerButton().text()).toBe('Download again')

    const again = [...document.body.querySelectorAll('button')].find((b) => b.textContent?.trim() === '重新下载')!
    again.click()
    await flushPromises()
    expect(text('percent')).toBe('0.0%')
    send({ event: 'Started', data: { contentLength: 1000 } })
    send({ event: 'Progress', data: { chunkLength: 100 } })
    await flushPromises()
    expect(text('percent')).toBe('10.0%')
    expect(host.calls.filter((c) => c.cmd === 'plugin:updater|download')).toHaveLength(2)
  })

  test('a failed install keeps the page ready to try again and says why', async () => {
    await openUpdater({ version: '1.2.0' })
    host.on('plugin:updater|install', () => {
      throw 'the program folder is not writable'
    })
    await clickFooter()
    send({ event: 'Finished' })
    finishDownload()
    await flushPromises()
    await clickFooter()
    expect(document.body.textContent).toContain('the program folder is not writable')
    expect(commands()).not.toContain('plugin:process|restart')
    expect(footerButton().text()).toBe('Restart now')
    await clickFooter()
    expect(commands().filter((c) => c === 'plugin:updater|install')).toHaveLength(2)
  })
})
