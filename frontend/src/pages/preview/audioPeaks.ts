import { getFileSize } from '@/utils/fileSystem'
import { readWholeFile } from '@/utils/hostFileReader'

// The waveform is drawn from peaks decoded here: the player itself would fetch the file, which the
// web view cannot do for local files. Larger files play with a flat wave.
export const WAVEFORM_BYTES_LIMIT = 32 * 1024 * 1024

// Decoded at a low rate: enough for the drawing, a fraction of the memory of the file's own rate.
const PEAK_SAMPLE_RATE = 8000
const PEAKS_PER_CHANNEL = 4000

/** A wave with nothing to show, for files that cannot be decoded here. */
export const FLAT_PEAKS: number[][] = [[0]]

/** Per channel (at most two), the sample of largest magnitude in each of COUNT equal stretches. */
export function peaksOf(channels: readonly Float32Array[], count = PEAKS_PER_CHANNEL): number[][] {
  return channels.slice(0, 2).map((samples) => {
    const buckets = Math.max(1, Math.min(count, samples.length))
    const peaks = new Array<number>(buckets)
    const width = samples.length / buckets
    for (let i = 0; i < buckets; i++) {
      let peak = 0
      const end = Math.min(samples.length, Math.ceil((i + 1) * width))
      for (let j = Math.floor(i * width); j < end; j++) if (Math.abs(samples[j]) > Math.abs(peak)) peak = samples[j]
      peaks[i] = peak
    }
    return peaks
  })
}

/** The waveform of the audio file at PATH, or the flat wave when it is too large or undecodable. */
export async function waveformPeaks(path: string): Promise<number[][]> {
  try {
    if ((await getFileSize(path)) > WAVEFORM_BYTES_LIMIT) return FLAT_PEAKS
    const bytes = await readWholeFile(path)
    // The decoder takes a buffer of its own, which it empties.
    const whole = bytes.byteLength === bytes.buffer.byteLength ? (bytes.buffer as ArrayBuffer) : bytes.slice().buffer
    const decoded = await new OfflineAudioContext(1, 1, PEAK_SAMPLE_RATE).decodeAudioData(whole)
    const channels = Array.from({ length: decoded.numberOfChannels }, (_, i) => decoded.getChannelData(i))
    return channels.length ? peaksOf(channels) : FLAT_PEAKS
  } catch {
    return FLAT_PEAKS
  }
}
