import { defineComponent, h, type Component } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { NConfigProvider, NMessageProvider } from 'naive-ui'
import hljs from 'highlight.js'
import { setTransport } from '@/host/transport'
import { registerCustomIcons } from '@/icons/customIcons'
import { currentLanguage } from '@/services/locale'
import { FakeTransport } from '../../support/fakeTransport'

export const LABELS = {
  filePathLabel: 'File:',
  fileType: 'Type:',
  folder: 'Folder',
  fileSize: 'Size:',
  cannotPreview: 'Cannot preview',
  searchPlaceholder: 'Search',
  cannotPreviewText: 'Too large',
  cannotPreviewRtf: 'No RTF',
  cannotPreviewPackage: 'Archive too large',
  packageTooDeep: 'Deeper than ${levels} levels',
  cannotPreview7z: 'No 7z',
  nonsupportPreviewOffice: 'No Office',
  packageDecompressionFailed: 'Archive failed:',
  playbackRate: 'Speed:',
  volume: 'Volume:',
  fileCount: ' files',
}

/** VIEWER with its input, inside the providers a window gives its pages, in the preview window. */
export async function mountViewer(viewer: Component, filePath: string): Promise<VueWrapper> {
  setTransport(new FakeTransport('preview'))
  registerCustomIcons()
  currentLanguage.value.pages.preview = { ...LABELS }
  const Window = defineComponent({
    props: { filePath: { type: String, required: true } },
    setup: (props) => () =>
      h(NConfigProvider, { hljs }, () => h(NMessageProvider, () => h('main', { class: 'preview-page' }, [h(viewer, { filePath: props.filePath })]))),
  })
  const wrapper = mount(Window, { props: { filePath }, attachTo: document.body })
  await settle()
  return wrapper
}

/** Lets every pending read and render finish. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await flushPromises()
}

/** The notice shown, by its icon, or nothing. */
export const noticeOf = (wrapper: VueWrapper) => wrapper.find('.preview-notice').attributes('data-notice')
