import { afterEach, expect, test, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { setTransport } from '@/host/transport'
import { currentLanguage } from '@/services/locale'
import AboutPage from '@/pages/about/AboutPage.vue'
import { ISSUE_TRACKER_URL, MIRROR_REPOSITORY, SOURCE_REPOSITORY } from '@/utils/projectLinks'
import { FakeTransport } from '../../support/fakeTransport'

vi.mock('@/host/log', () => import('../../support/logSpy'))

afterEach(() => setTransport(undefined))

test('the running version, and the three links open outside without leaving the page', async () => {
  const host = new FakeTransport('about').on('plugin:app|version', () => '0.3.0').on('plugin:opener|open_url', () => null)
  setTransport(host)
  currentLanguage.value.pages.about = { appName: 'Vellumine', version: 'Version', problemFeedback: 'Report a problem' }
  const page = mount(AboutPage, { attachTo: document.body })
  await flushPromises()
  expect(page.get('[data-test="version"]').text()).toBe('Version: 0.3.0')
  const links = page.get('[data-test="links"]').findAll('a')
  expect(links.map((link) => link.text())).toEqual(['Report a problem', SOURCE_REPOSITORY.label, MIRROR_REPOSITORY.label])
  const address = window.location.href
  for (const link of links) await link.trigger('click')
  expect(host.calls.filter((c) => c.cmd === 'plugin:opener|open_url').map((c) => c.args.url)).toEqual([
    ISSUE_TRACKER_URL,
    SOURCE_REPOSITORY.url,
    MIRROR_REPOSITORY.url,
  ])
  expect(window.location.href).toBe(address)
  page.unmount()
})
