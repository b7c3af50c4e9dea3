// The language files that ship with the program, checked against the keys the pages read.
import { readdirSync, readFileSync } from 'node:fs'
import { basename, resolve } from 'node:path'
import { describe, expect, test } from 'vitest'
import { NAIVE_LOCALES } from '@/services/locale/kitLocales'
import {
  BUILT_IN_TRAY_LABELS,
  LABEL_CATALOGUE,
  PAGES_MEMBERS,
  PLACEHOLDERS,
  SECTION_KEY_COUNTS,
  TRAY_KEYS,
} from './labelCatalogue'

const folder = resolve(__dirname, '../../../resources/locales')
const files = readdirSync(folder).sort()

function load(file: string) {
  const bytes = readFileSync(resolve(folder, file))
  return { bytes, config: JSON.parse(bytes.toString('utf8')) }
}

/** Every leaf of a section as a dotted key, with its value. */
function leaves(value: unknown, prefix = ''): [string, unknown][] {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return [[prefix, value]]
  return Object.entries(value).flatMap(([key, inner]) => leaves(inner, prefix ? `${prefix}.${key}` : key))
}

const sortedKeys = (object: object) => Object.keys(object).sort()

describe('label catalogue fixture', () => {
  test.each(Object.entries(SECTION_KEY_COUNTS))('%s lists %i distinct keys', (section, count) => {
    const listed = LABEL_CATALOGUE[section]
    expect(new Set(listed).size).toBe(listed.length)
    expect(listed).toHaveLength(count)
  })
})

describe('language files', () => {
  test('the two languages the program names come with it', () => {
    expect(files).toEqual(expect.arrayContaining(['enUS.json', 'zhCN.json']))
  })

  describe.each(files)('%s', (file) => {
    const { bytes, config } = load(file)

    test('is a strict JSON language record known by its file name', () => {
      // The native reader refuses a byte order mark.
      expect([...bytes.subarray(0, 3)]).not.toEqual([0xef, 0xbb, 0xbf])
      expect(sortedKeys(config)).toEqual(['id', 'name', 'pages', 'uiLocale'])
      expect(config.id).toBe(basename(file, '.json'))
      expect(typeof config.name).toBe('string')
      expect(config.name).not.toBe('')
      expect(Object.keys(NAIVE_LOCALES)).toContain(config.uiLocale)
      expect(sortedKeys(config.pages)).toEqual([...PAGES_MEMBERS].sort())
    })

    test.each(Object.keys(LABEL_CATALOGUE))('section %s holds exactly the catalogue keys, as texts', (section) => {
      const found = leaves(config.pages[section])
      expect(found.map(([key]) => key).sort()).toEqual([...LABEL_CATALOGUE[section]].sort())
      for (const [key, text] of found) {
        expect(typeof text, `${section}.${key}`).toBe('string')
        expect((text as string).trim(), `${section}.${key}`).not.toBe('')
      }
    })

    test('plugins starts empty and the tray has its six labels', () => {
      expect(config.pages.plugins).toEqual({})
      expect(sortedKeys(config.pages.tray)).toEqual([...TRAY_KEYS].sort())
      for (const key of TRAY_KEYS) {
        expect(typeof config.pages.tray[key]).toBe('string')
        expect(config.pages.tray[key]).not.toBe('')
      }
    })

    test('placeholders stand once each where they are filled, and nowhere else', () => {
      for (const section of Object.keys(LABEL_CATALOGUE)) {
        for (const [key, text] of leaves(config.pages[section])) {
          const path = `${section}.${key}`
          const expected = PLACEHOLDERS[path] ?? []
          // Only the first occurrence is filled, so a second one would show up raw.
          for (const placeholder of expected) {
            expect((text as string).split(placeholder).length - 1, `${path} ${placeholder}`).toBe(1)
          }
          const tokens = (text as string).match(/\$?\{\w+\}/g) ?? []
          expect(tokens.sort(), path).toEqual([...expected].sort())
        }
      }
    })
  })

  test('the Chinese tray labels are the built-in ones', () => {
    expect(load('zhCN.json').config.pages.tray).toEqual(BUILT_IN_TRAY_LABELS)
  })
})
