import { describe, expect, test } from 'vitest'
import { formatRelativeTime } from '@/utils/DateUtil'
import { getFileName } from '@/utils/fileName'
import {
  isArchiveFile,
  isAudioFile,
  isCodeFile,
  isExcelFile,
  isExecutableFile,
  isPdfFile,
  isPowerPointFile,
  isTextFile,
  isVideoFile,
  isWordFile,
} from '@/utils/fileTypes'

const PREDICATES = {
  isVideoFile,
  isAudioFile,
  isWordFile,
  isExcelFile,
  isPowerPointFile,
  isPdfFile,
  isArchiveFile,
  isTextFile,
  isExecutableFile,
  isCodeFile,
}

describe('file kinds by extension', () => {
  test.each<[string, keyof typeof PREDICATES, string, boolean]>([
    ['video, any case', 'isVideoFile', '/v/Clip.MKV', true],
    ['audio', 'isAudioFile', 'song.opus', true],
    ['word', 'isWordFile', 'letter.docm', true],
    ['excel', 'isExcelFile', 'sheet.xlsb', true],
    ['powerpoint', 'isPowerPointFile', 'deck.ppsx', true],
    ['pdf', 'isPdfFile', 'paper.PDF', true],
    ['archive: only the last extension counts', 'isArchiveFile', 'backup.tar.gz', true],
    ['a name without a dot is its own extension', 'isTextFile', 'gitignore', true],
    ['dot files', 'isTextFile', '/home/u/.env', true],
    ['executable', 'isExecutableFile', 'setup.Deb', true],
    ['code keeps its case', 'isCodeFile', 'main.rs', true],
    ['code is case-sensitive', 'isCodeFile', 'MAIN.RS', false],
    ['a makefile without a dot', 'isCodeFile', 'makefile', true],
    ['a name that only exists on the prototype', 'isCodeFile', 'x.constructor', false],
    ['unknown', 'isTextFile', 'photo.heic', false],
  ])('%s', (_name, predicate, path, expected) => {
    expect(PREDICATES[predicate](path)).toBe(expected)
  })
})

describe('getFileName', () => {
  test.each([
    ['/home/u/report.pdf', 'report.pdf'],
    ['report.pdf', 'report.pdf'],
    ['/home/u/folder/', '/home/u/folder/'],
    ['/', '/'],
  ])('%s', (path, name) => {
    expect(getFileName(path, '/')).toBe(name)
  })
})

describe('formatRelativeTime', () => {
  const labels = { justNow: 'just now', minutesAgo: 'min ago', hoursAgo: 'h ago', daysAgo: 'd ago' }
  const now = 1_700_000_000_000
  const s = 1000
  test.each([
    ['59 s ago', now - 59 * s, 'just now'],
    ['in the future', now + 3600 * s, 'just now'],
    ['exactly a minute', now - 60 * s, '1 min ago'],
    ['whole minutes only', now - (59 * 60 + 59) * s, '59 min ago'],
    ['an hour', now - 3600 * s, '1 h ago'],
    ['just under a day', now - (24 * 3600 - 1) * s, '23 h ago'],
    ['days', now - 3 * 24 * 3600 * s, '3 d ago'],
  ])('%s', (_name, time, text) => {
    expect(formatRelativeTime(time, labels, now)).toBe(text)
  })
})
