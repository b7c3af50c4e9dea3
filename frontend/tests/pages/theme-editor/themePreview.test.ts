import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { nextTick, reactive } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { NColorPicker } from 'naive-ui'
import { animationSettings, CUSTOM_THEME_DEFAULT, LIGHT_THEME, type ThemeColors } from '@/services/theme'
import ThemePreview from '@/pages/theme-editor/preview/ThemePreview.vue'
import { editorStartColors } from '@/pages/theme-editor/editorColors'
import { clearLog } from '../../support/logSpy'
import { openEditor, type EditorWindow } from './editorHarness'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/path', () => import('../../support/fakeFolders'))
vi.mock('@/host/fs', () => import('../../support/fakeDataFolder'))

const variable = (name: string) => document.documentElement.style.getPropertyValue(name)

let preview: VueWrapper | undefined
let editor: EditorWindow | undefined

beforeEach(() => {
  clearLog()
  document.documentElement.removeAttribute('style')
})

afterEach(() => {
  preview?.unmount()
  editor?.page.unmount()
  preview = editor = undefined
  document.body.innerHTML = ''
})

async function openSample(root: VueWrapper, sample: string) {
  await root.get(`[data-sample="${sample}"] .n-collapse-item__header-main`).trigger('click')
  await flushPromises()
}

describe('preview variables', () => {
  test('follow every edit beside the applied theme; an emptied colour keeps its last value', async () => {
    document.documentElement.style.setProperty('--theme-scrollbar', 'applied')
    const colors = reactive<ThemeColors>(editorStartColors())
    preview = mount(ThemePreview, { props: { colors }, attachTo: document.body })
    expect(variable('--preview-universal-text')).toBe('rgb(83,83,83)')
    expect(variable('--preview-titleBar-backgroundColor')).toBe('rgb(239,239,239)')
    expect(variable('--preview-scrollbar')).toBe('rgba(51, 51, 51, 0.3)')
    expect(variable('--preview-scrollbar-hover')).toBe('rgba(83, 83, 83, 0.5)')

    colors.universal.textHint = 'rgba(0, 0, 200, 0.8)'
    colors.universal.text = ''
    await nextTick()
    expect(variable('--preview-scrollbar')).toBe('rgba(0, 0, 200, 0.4)')
    expect(variable('--preview-universal-textHint')).toBe('rgba(0, 0, 200, 0.8)')
    expect(variable('--preview-universal-text')).toBe('rgb(83,83,83)')
    expect(variable('--preview-scrollbar-hover')).toBe('rgba(83, 83, 83, 0.5)')
    expect(variable('--theme-scrollbar')).toBe('applied')
  })
})

describe('samples', () => {
  test("the preview's primary button takes the edited colours, border included; the toolbar keeps the applied theme", async () => {
    editor = await openEditor({ id: 'custom', name: '自定义主题', colors: CUSTOM_THEME_DEFAULT.colors })
    await openSample(editor.page, 'basic')
    await editor.page.get('[data-section="button"] .n-collapse-item__header-main').trigger('click')
    await flushPromises()
    const picker = editor.page.get('[data-field="button.primary.backgroundColor"]').findComponent(NColorPicker)
    picker.vm.$emit('update:value', 'rgba(12, 34, 56, 1)')
    await flushPromises()

    const edited = editor.page.get('[data-test="preview-primary"]').attributes('style')
    const primary = CUSTOM_THEME_DEFAULT.colors.button.primary
    expect(edited).toContain('--n-color: rgba(12, 34, 56, 1);')
    expect(edited).toContain('--n-border: 1px solid rgba(12, 34, 56, 1);')
    expect(edited).toContain(`--n-border-hover: 1px solid ${primary.hoverBackgroundColor};`)
    expect(edited).toContain(`--n-border-disabled: 1px solid ${primary.disabledBackgroundColor};`)
    expect(edited).toContain(`--n-text-color: ${primary.textColor};`)

    const applied = editor.page.get('[data-test="save"]').attributes('style')
    const light = LIGHT_THEME.colors.button.primary
    expect(applied).toContain(`--n-color: ${light.backgroundColor};`)
    expect(applied).toContain(`--n-border: 1px solid ${light.textColor};`)
  })

  test('the editor sample indents with four blanks and marks the caret line', async () => {
    preview = mount(ThemePreview, { props: { colors: reactive(editorStartColors()) }, attachTo: document.body })
    await openSample(preview, 'editor')
    const area = preview.get<HTMLTextAreaElement>('[data-test="preview-editor"]')
    await area.setValue('one\ntwo\nthree')
    area.element.setSelectionRange(4, 7)
    await area.trigger('keydown', { key: 'Tab' })
    await flushPromises()
    expect(area.element.value).toBe('one\n    \nthree')
    expect(area.element.selectionStart).toBe(8)
    expect(preview.findAll('.sample-line-number').map((n) => n.text())).toEqual(['1', '2', '3'])
    expect(preview.get('.sample-line-number.active').text()).toBe('2')
  })

  test.each([
    ['on', true, true],
    ['off', false, false],
  ])('with animations %s a drop-down of the navigation sample slides in: %s', async (_, enabled, moves) => {
    animationSettings.enabled = enabled
    animationSettings.duration = 300
    preview = mount(ThemePreview, { props: { colors: reactive(editorStartColors()) }, attachTo: document.body })
    await openSample(preview, 'list')
    await preview.get('[data-entry="菜单项 3"]').trigger('mouseenter')
    await flushPromises()
    const dropdown = preview.get('.nav-dropdown')
    expect(dropdown.text()).toContain('菜单项 3-1')
    expect((dropdown.element as HTMLElement).style.opacity !== '').toBe(moves)
    await preview.get('[data-entry="菜单项 3"]').trigger('mouseleave')
    expect(preview.find('.nav-dropdown').exists()).toBe(false)
  })
})
