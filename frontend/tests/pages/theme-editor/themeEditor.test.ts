import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { NColorPicker } from 'naive-ui'
import { DARK_THEME, type ThemeColors } from '@/services/theme'
import { deriveFromSource, type SourceColor } from '@/pages/theme-editor/colorDerivation'
import { COLOR_SECTIONS } from '@/pages/theme-editor/colorSections'
import { editorStartColors } from '@/pages/theme-editor/editorColors'
import { files, savedJson } from '../../support/fakeDataFolder'
import { clearLog, messages } from '../../support/logSpy'
import { openEditor, shown, type EditorWindow } from './editorHarness'
import { eventually } from '../../support/eventually'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/path', () => import('../../support/fakeFolders'))
// customTheme.json lives in the data folder in memory; theme files are real files.
vi.mock('@/host/fs', async () => {
  const data = await import('../../support/fakeDataFolder')
  const { promises: fs } = await import('node:fs')
  const inData = (options?: { baseDir?: number }) => options?.baseDir !== undefined
  return {
    ...data,
    readTextFile: (path: string, options?: { baseDir?: number }) =>
      inData(options) ? data.readTextFile(path, options) : fs.readFile(path, 'utf8'),
    writeTextFile: (path: string, text: string, options?: { baseDir?: number }) =>
      inData(options) ? data.writeTextFile(path, text, options) : fs.writeFile(path, text),
    stat: async (path: string) => ({ size: (await fs.stat(path)).size }),
  }
})

let editor: EditorWindow
let folder: string

beforeEach(() => {
  clearLog()
  folder = mkdtempSync(join(tmpdir(), 'theme-editor-'))
})

afterEach(() => {
  editor?.page.unmount()
  document.body.innerHTML = ''
  rmSync(folder, { recursive: true, force: true })
})

const colors = () => editor.state.editingThemeColors as ThemeColors
const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value))

/** The picker row of FIELD, its section opened first. */
async function pickerFor(field: string) {
  const section = COLOR_SECTIONS.find((candidate) => candidate.rows.some((row) => row.field === field))!
  if (!editor.page.find(`[data-field="${field}"]`).exists()) {
    await editor.page.get(`[data-section="${section.key}"] .n-collapse-item__header-main`).trigger('click')
    await flushPromises()
  }
  return editor.page.get(`[data-field="${field}"]`)
}

/** A colour set through its picker, as a user would: with a click first unless CLICK is false. */
async function pick(field: string, value: string, click = true) {
  const row = await pickerFor(field)
  if (click) await row.get('.row-picker').trigger('click')
  row.findComponent(NColorPicker).vm.$emit('update:value', value)
  await flushPromises()
}

function themeFile(name: string, content: string | object): string {
  const path = join(folder, name)
  writeFileSync(path, typeof content === 'string' ? content : JSON.stringify(content))
  return path
}

async function importFile(path: string | null) {
  editor.host.on('plugin:dialog|open', () => path)
  await editor.page.get('[data-test="import"]').trigger('click')
  await settle('loadingThemeFileMsg')
}

/** Waits until the loading message named LABEL has closed: the files are real, so reads take time. */
async function settle(label: string) {
  await flushPromises()
  await eventually(() => expect(shown()).not.toContain(label))
  await flushPromises()
}

async function exportTo(path: string | null) {
  editor.host.on('plugin:dialog|save', () => path)
  await editor.page.get('[data-test="export"]').trigger('click')
  await settle('exportingThemeFileMsg')
}

async function click(test: string) {
  await editor.page.get(`[data-test="${test}"]`).trigger('click')
  await flushPromises()
}

const reloads = () => editor.host.emitted.filter((e) => e.event === 'reload-custom-theme').length

describe('derived colours', () => {
  test.each<[string, SourceColor, string, object]>([
    [
      'a dark primary',
      'primary',
      'rgba(90,90,90,1)',
      {
        button: {
          primary: {
            backgroundColor: 'rgba(90,90,90,1)',
            hoverBackgroundColor: 'rgba(108, 108, 108, 1)',
            disabledBackgroundColor: 'rgba(62, 62, 62, 1)',
            textColor: 'rgba(255, 255, 255, 0.87)',
            hoverTextColor: 'rgba(255, 255, 255, 0.87)',
            disabledTextColor: 'rgba(90, 90, 90, 0.5)',
          },
        },
        select: { options: { optionColorActive: 'rgba(90,90,90,1)', optionColorActivePending: 'rgba(108, 108, 108, 1)' } },
      },
    ],
    [
      'a white secondary, clamped',
      'secondary',
      'rgb(255,255,255)',
      {
        button: {
          normal: {
            backgroundColor: 'rgb(255,255,255)',
            hoverBackgroundColor: 'rgba(255, 255, 255, 1)',
            disabledBackgroundColor: 'rgba(178, 178, 178, 1)',
            textColor: 'rgba(0, 0, 0, 0.87)',
            hoverTextColor: 'rgba(0, 0, 0, 0.87)',
            disabledTextColor: 'rgba(255, 255, 255, 0.5)',
          },
        },
        select: { options: { optionColorPending: 'rgb(255,255,255)' } },
      },
    ],
    [
      'a delete colour, buttons only',
      'delete',
      'rgba(200,0,0,0.5)',
      {
        button: {
          error: {
            backgroundColor: 'rgba(200,0,0,0.5)',
            hoverBackgroundColor: 'rgba(240, 0, 0, 0.5)',
            disabledBackgroundColor: 'rgba(140, 0, 0, 0.5)',
            textColor: 'rgba(255, 255, 255, 0.87)',
            hoverTextColor: 'rgba(255, 255, 255, 0.87)',
            disabledTextColor: 'rgba(67, 67, 67, 0.25)',
          },
        },
      },
    ],
  ])('%s', (_, source, value, expected) => {
    const colors = editorStartColors()
    const before = copy(colors)
    deriveFromSource(colors, source, value)
    expect(colors).toMatchObject(expected)
    // Nothing but the fields named above changes.
    expect(colors).toEqual({ ...before, ...mergeDeep(before, expected) })
  })
})

function mergeDeep(base: any, over: any): any {
  const result = copy(base)
  for (const [key, value] of Object.entries(over)) {
    result[key] = value && typeof value === 'object' ? mergeDeep(base[key] ?? {}, value) : value
  }
  return result
}

describe('opening and the derivation flag', () => {
  test('the stored colours load unchanged; a source colour derives only after a click on a picker', async () => {
    const stored = copy(DARK_THEME.colors)
    editor = await openEditor({ id: 'custom', name: '自定义主题', colors: stored })
    expect(copy(colors())).toEqual(stored)

    await pick('universal.primary', 'rgba(10, 20, 30, 1)', false)
    expect(colors().universal.primary).toBe('rgba(10, 20, 30, 1)')
    expect(colors().button.primary).toEqual(stored.button.primary)

    await pick('universal.primary', 'rgba(90, 90, 90, 1)')
    expect(colors().button.primary.hoverBackgroundColor).toBe('rgba(108, 108, 108, 1)')
    expect(colors().select.options.optionColorActive).toBe('rgba(90, 90, 90, 1)')
    expect(getComputedStyle(document.documentElement).getPropertyValue('--preview-button-primary-textColor')).toBe(
      'rgba(255, 255, 255, 0.87)',
    )
  })

  test('without a stored theme the start colours stay', async () => {
    editor = await openEditor()
    expect(copy(colors())).toEqual(editorStartColors())
    expect(messages('error').some((line) => line.startsWith('加载自定义主题失败:'))).toBe(true)
  })

  test('a base theme keeps its own button colours, even after a picker was clicked', async () => {
    editor = await openEditor({ id: 'custom', name: '自定义主题', colors: editorStartColors() })
    await pick('universal.secondary', 'rgba(1, 1, 1, 1)')
    editor.state.chooseBaseTheme('dark')
    await flushPromises()
    expect(copy(colors())).toEqual(DARK_THEME.colors)
    expect(editor.page.get('[data-test="base-theme"]').text()).toBe('dark')

    // The base already shown is no new choice: edits stay until another base or a reset.
    await pick('titleBar.backgroundColor', 'rgba(3, 3, 3, 1)')
    editor.state.chooseBaseTheme('dark')
    expect(colors().titleBar.backgroundColor).toBe('rgba(3, 3, 3, 1)')
    await click('reset')
    expect(editor.page.get('[data-test="base-theme"]').text()).toBe('selectTheme')
    editor.state.chooseBaseTheme('dark')
    expect(colors().titleBar.backgroundColor).toBe(DARK_THEME.colors.titleBar.backgroundColor)
  })
})

describe('theme files', () => {
  test('an export imported again gives the same colours, derived buttons included', async () => {
    editor = await openEditor({ id: 'custom', name: '自定义主题', colors: editorStartColors() })
    await pick('universal.primary', 'rgba(200, 40, 40, 1)')
    const exported = copy(colors())
    const path = join(folder, 'mine.vlth')
    await exportTo(path)
    expect(JSON.parse(readFileSync(path, 'utf8'))).toEqual(exported)
    const written = readFileSync(path, 'utf8')
    expect(written).toBe(JSON.stringify(JSON.parse(written)))
    expect(shown()).toContain(`exportedThemeFileModeContent${path}`)

    editor.state.chooseBaseTheme('blue')
    await importFile(path)
    expect(copy(colors())).toEqual(exported)
  })

  test('a file with only the universal group replaces those colours; a colour it lacks stays as edited', async () => {
    editor = await openEditor({ id: 'custom', name: '自定义主题', colors: editorStartColors() })
    await pick('universal.border', 'rgba(9, 9, 9, 1)')
    const before = copy(colors())
    const { border: _, ...universal } = DARK_THEME.colors.universal
    await importFile(themeFile('universal.vlth', { universal }))
    expect(copy(colors())).toEqual({ ...before, universal: { ...universal, border: 'rgba(9, 9, 9, 1)' } })
    // Colours that arrive from a file derive nothing.
    expect(colors().button).toEqual(before.button)
  })

  test.each([
    ['not JSON', '{"universal": '],
    ['not an object', '["rgb(1,2,3)"]'],
    ['a colour that cannot be read', { universal: { primary: 'bright red' } }],
    ['a colour that is no text', { editor: { backgroundColor: 12 } }],
    ['a group that is no object', { titleBar: 'rgb(1,2,3)' }],
    ['over a mebibyte', JSON.stringify({ universal: { primary: 'rgb(1,2,3)' } }) + ' '.repeat(1024 * 1024)],
  ])('a file that is %s shows the error and changes nothing', async (_, content) => {
    editor = await openEditor({ id: 'custom', name: '自定义主题', colors: editorStartColors() })
    const before = copy(colors())
    await importFile(themeFile('bad.vlth', content))
    expect(shown()).toContain('loadingThemeFileErrorMsg')
    expect(shown()).not.toContain('loadingThemeFileMsg')
    expect(copy(colors())).toEqual(before)
  })

  test('members the editor does not know travel into the export and the saved theme', async () => {
    editor = await openEditor({ id: 'custom', name: '自定义主题', colors: editorStartColors() })
    await importFile(themeFile('newer.vlth', { sparkle: { glow: 'rgb(1,2,3)' }, universal: { shade: 'soft' } }))
    await click('save')
    expect(savedJson('customTheme.json').colors.sparkle).toEqual({ glow: 'rgb(1,2,3)' })
    expect(savedJson('customTheme.json').colors.universal.shade).toBe('soft')
    const path = join(folder, 'newer-out.vlth')
    await exportTo(path)
    expect(JSON.parse(readFileSync(path, 'utf8')).sparkle).toEqual({ glow: 'rgb(1,2,3)' })
  })

  test('a cancelled dialog does nothing; a failed write shows its error and no export dialog', async () => {
    editor = await openEditor({ id: 'custom', name: '自定义主题', colors: editorStartColors() })
    await importFile(null)
    await exportTo(null)
    expect(shown()).not.toMatch(/loading|exporting/)

    await exportTo(join(folder, 'no-such-folder', 'theme.vlth'))
    expect(shown()).toMatch(/主题导出失败:.*ENOENT/)
    expect(shown()).not.toContain('exportedThemeFileModeContent')
    expect(shown()).not.toContain('exportingThemeFileMsg')
  })

  test('the export dialog opens the folder of the written file', async () => {
    editor = await openEditor({ id: 'custom', name: '自定义主题', colors: editorStartColors() })
    const opened: unknown[] = []
    editor.host.on('open_folder', ({ path }) => opened.push(path) && null)
    const path = join(folder, 'customTheme.vlth')
    await exportTo(path)
    const button = [...document.querySelectorAll('.n-dialog .n-button')].find((b) => b.textContent === 'openInFolderBtn')
    ;(button as HTMLElement).click()
    await flushPromises()
    expect(opened).toEqual([path])
  })
})

describe('saving and resetting', () => {
  test('save writes the whole record and tells every window; reset goes back to it', async () => {
    editor = await openEditor({ id: 'custom', name: '自定义主题', colors: editorStartColors() })
    await pick('menuBar.itemHover', 'rgba(5, 6, 7, 1)')
    await click('save')
    expect(Object.keys(savedJson('customTheme.json'))).toEqual(['id', 'name', 'colors'])
    expect(savedJson('customTheme.json').colors.menuBar.itemHover).toBe('rgba(5, 6, 7, 1)')
    expect(reloads()).toBe(1)
    expect(shown()).toContain('保存成功')

    await pick('menuBar.itemHover', 'rgba(1, 1, 1, 1)')
    await click('reset')
    expect(colors().menuBar.itemHover).toBe('rgba(5, 6, 7, 1)')
    expect(shown()).toContain('resetFinishMsg')
  })

  test('a failed save shows its error and tells no window; a failed reset read shows its error', async () => {
    editor = await openEditor({ id: 'custom', name: '自定义主题', colors: editorStartColors() })
    const fs = await import('@/host/fs')
    vi.spyOn(fs, 'writeTextFile').mockRejectedValueOnce('disk full')
    await click('save')
    expect(shown()).toContain('保存自定义主题失败:disk full')
    expect(shown()).not.toContain('保存成功')
    expect(reloads()).toBe(0)
    expect(messages('error')).toContain('保存自定义主题失败:disk full')

    files.delete('customTheme.json')
    await pick('menuBar.itemHover', 'rgba(1, 1, 1, 1)')
    await click('reset')
    expect(shown()).toMatch(/读取自定义主题失败:failed to open file/)
    expect(shown()).not.toContain('resetFinishMsg')
    expect(colors().menuBar.itemHover).toBe('rgba(1, 1, 1, 1)')
  })
})
