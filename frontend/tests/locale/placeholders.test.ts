import { describe, expect, test } from 'vitest'
import { fillPlaceholders, type PlaceholderValues } from '@/services/locale/placeholders'

describe('fillPlaceholders', () => {
  test.each<[string, unknown, PlaceholderValues, string]>([
    ['a count', '共 {total} 条', { '{total}': 42 }, '共 42 条'],
    ['only the first occurrence', '{keys} / {keys}', { '{keys}': 'Ctrl+1' }, 'Ctrl+1 / {keys}'],
    ['a label without its placeholder', 'Saved', { '{num}': 3 }, 'Saved'],
    ['replacement patterns stay literal', 'by {keys}', { '{keys}': "$& $1 $$ $` $'" }, "by $& $1 $$ $` $'"],
    [
      'several, one after the other',
      '${pluginName} ${newVersion} < ${currentVersion}',
      { '${pluginName}': 'OCR', '${newVersion}': '1.0', '${currentVersion}': '2.0' },
      'OCR 1.0 < 2.0',
    ],
    [
      'a value that looks like a later placeholder',
      '${pluginName} ${version}',
      { '${pluginName}': 'my ${version}', '${version}': '1.2' },
      'my ${version} 1.2',
    ],
    ['placeholders in another order than the values', '{b}{a}', { '{a}': 'A', '{b}': 'B' }, 'BA'],
    ['a missing label', undefined, { '{total}': 1 }, ''],
  ])('%s', (_, label, values, expected) => {
    expect(fillPlaceholders(label, values)).toBe(expected)
  })
})
