import { describe, expect, test } from 'vitest'
import { formatDuration } from '@/utils/DateUtil'
import * as tables from '@/utils/fileTypeTables'
import {
  getArchiveMimeType,
  getCodeLanguage,
  getMimeType,
  getVideoMimeType,
  isCodeFile,
  isMarkdownFile,
  isOfficeFile,
  isPlainTextFile,
  isRtfFile,
} from '@/utils/fileTypes'

const LOOKUPS = { getMimeType, getVideoMimeType, getArchiveMimeType, getCodeLanguage }

describe('type lookups', () => {
  test.each<[string, keyof typeof LOOKUPS, string, string]>([
    ['code through FILE_TYPES is its language name, any case', 'getMimeType', 'C:\\src\\main.PY', 'Python'],
    ['a bare name that is a key', 'getMimeType', 'Makefile', 'Makefile'],
    ['a path without any dot', 'getMimeType', '/usr/src/Makefile', 'application/octet-stream'],
    ['only the last extension counts', 'getMimeType', 'backup.tar.gz', 'application/gzip'],
    ['office', 'getMimeType', 'deck.PPSMM', 'application/vnd.ms-powerpoint.slideshow.macroEnabled.12'],
    ['unknown', 'getMimeType', 'photo.heic', 'application/octet-stream'],
    ['not on the prototype', 'getMimeType', 'x.constructor', 'application/octet-stream'],
    ['video', 'getVideoMimeType', 'clip.MKV', 'video/x-matroska'],
    ['a non-video for the player', 'getVideoMimeType', 'song.mp3', 'application/octet-stream'],
    ['archive, upper case', 'getArchiveMimeType', 'X.ZIP', 'application/zip'],
    ['no archive', 'getArchiveMimeType', 'notes.txt', ''],
    ['the extension as written', 'getCodeLanguage', 'main.py', 'py'],
    ['code keeps its case', 'getCodeLanguage', 'main.PY', ''],
  ])('%s', (_name, lookup, path, expected) => {
    expect(LOOKUPS[lookup](path)).toBe(expected)
  })
})

describe('text and office tests', () => {
  const PREDICATES = { isPlainTextFile, isMarkdownFile, isRtfFile, isOfficeFile, isCodeFile }
  test.each<[keyof typeof PREDICATES, string, boolean]>([
    ['isPlainTextFile', 'notes.TXT', true],
    ['isPlainTextFile', 'table.csv', true],
    ['isPlainTextFile', 'table.tsv', true],
    ['isPlainTextFile', 'readme.md', false],
    ['isPlainTextFile', 'letter.rtf', false],
    ['isMarkdownFile', 'README.MD', true],
    ['isMarkdownFile', 'notes.markdown', true],
    ['isMarkdownFile', 'md', false],
    ['isRtfFile', 'Letter.RTF', true],
    ['isOfficeFile', 'sheet.xlsmx', true],
    ['isOfficeFile', 'paper.pdfoxa', true],
    ['isOfficeFile', 'notes.txt', false],
    ['isCodeFile', 'C:\\src\\main.PY', false],
  ])('%s(%j) is %s', (predicate, path, expected) => {
    expect(PREDICATES[predicate](path)).toBe(expected)
  })

  test('every extension has one table, and FILE_TYPES holds every type table but the executables', () => {
    const { FILE_TYPES, OFFICE_TYPES, EXECUTABLE_TYPES, ...typeTables } = tables
    const owner = new Map<string, string>()
    for (const [name, table] of Object.entries({ ...typeTables, EXECUTABLE_TYPES })) {
      for (const extension of Object.keys(table)) {
        expect(owner.get(extension), `${extension} in ${name}`).toBeUndefined()
        owner.set(extension, name)
      }
    }
    for (const table of Object.values(typeTables)) {
      for (const [extension, type] of Object.entries(table)) expect(FILE_TYPES[extension], extension).toBe(type)
    }
    expect(Object.keys(FILE_TYPES).filter((extension) => extension in EXECUTABLE_TYPES)).toEqual([])
    expect(Object.keys(OFFICE_TYPES).every((extension) => /^(WORD|EXCEL|POWERPOINT|PDF)_/.test(owner.get(extension)!))).toBe(true)
  })
})

describe('formatDuration', () => {
  test.each([
    [0, '00:00'],
    [65.9, '01:05'],
    [599.99, '09:59'],
    [6000, '100:00'],
    [Number.NaN, '00:00'],
    [Number.POSITIVE_INFINITY, '00:00'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text)
  })
})
