import { beforeAll } from 'vitest'
import { defineComponent, h, type Component } from 'vue'
import { mount } from '@vue/test-utils'
import { NMessageProvider } from 'naive-ui'
import { freshList, LIST_LABELS } from '../listHarness'

// The list window's components over fresh state and a fresh SQLite history, with the list texts
// loaded and animations off. Components are imported after the fresh modules, so they share them.

// The first import compiles the list window's components, once per test file, outside any one
// test's time; the fresh copies each test loads reuse that work.
beforeAll(() =>
  Promise.all([import('@/pages/list/components/ListView.vue'), import('@/pages/list/components/ClipboardListContent.vue')]),
)

export const VIEW_LABELS = {
  ...LIST_LABELS,
  tagLoadFailed: 'tags failed',
  tagManager: 'Manage',
  chars: 'chars',
  justNow: 'just now',
  minutesAgo: 'min ago',
  hoursAgo: 'h ago',
  daysAgo: 'd ago',
  linkNotTitle: 'No title',
  searchHint: 'Search',
  typeText: 'Text',
  typeCode: 'Code',
  typeFile: 'Files',
  typeImage: 'Images',
  typeLink: 'Links',
  listening: 'Watching',
  stopListen: 'Stopped',
  totalData: '{total} entries',
  clearDataModalTitle: 'Clear?',
  clearDataModalContent: 'Everything goes',
  clearDataModalCancelBtn: 'Keep',
  clearDataModalConfirmBtn: 'Clear',
  menu: {
    ...LIST_LABELS.menu,
    program: 'Program',
    settings: 'Preferences',
    pluginStore: 'Plugins',
    reload: 'Reload',
    exit: 'Quit',
    data: 'Data',
    tagManger: 'Manage tags',
    search: 'Search',
    clearData: 'Clear history',
    themes: 'Themes',
    help: 'Help',
    checkForUpdate: 'Check for updates',
    about: 'About',
    light: 'Light',
    dark: 'Dark',
    blue: 'Blue',
    pink: 'Pink',
    custom: 'Custom',
  },
  contextMenu: {
    copy: 'Copy',
    onTop: 'Pin',
    unTop: 'Unpin',
    filePreview: 'Preview',
    copyFile: 'Copy file',
    openLink: 'Open link',
    edit: 'Edit',
    delete: 'Delete',
  },
}

export async function freshView() {
  const list = await freshList()
  list.language.value.pages.list = structuredClone(VIEW_LABELS)
  const { registerCustomIcons } = await import('@/icons/customIcons')
  registerCustomIcons()
  const { animationSettings } = await import('@/services/theme')
  animationSettings.enabled = false
  const tagBar = await import('@/pages/list/components/tagBarState')
  const drag = await import('@/pages/list/components/dragState')
  return { ...list, tagBar, drag }
}

/** Mounts the components side by side inside the message provider, attached to the document. */
export function mountInMessages(...components: Component[]) {
  const Root = defineComponent({
    render: () => h(NMessageProvider, null, { default: () => components.map((component) => h(component)) }),
  })
  return mount(Root, { attachTo: document.body })
}

/** The texts the message bar is showing. */
export function shownMessages(): string[] {
  return [...document.querySelectorAll('.n-message__content')].map((element) => element.textContent ?? '')
}
