import { expect, test } from 'vitest'
import { peaksOf } from '@/pages/preview/audioPeaks'

test.each([
  ['the sample of largest magnitude per stretch, sign kept', [[0.1, -0.9, 0.5, 0.2, 0, 0.3]], 3, [[-0.9, 0.5, 0.3]]],
  ['fewer samples than stretches', [[0.4, -0.2]], 5, [[0.4, -0.2]]],
  ['at most two channels', [[1], [-1], [0.5]], 1, [[1], [-1]]],
])('%s', (_name, channels, count, peaks) => {
  expect(peaksOf(channels.map((c) => Float32Array.from(c)), count).map((c) => c.map((v) => Math.round(v * 10) / 10))).toEqual(peaks)
})
