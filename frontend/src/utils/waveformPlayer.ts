import WaveSurfer from 'wavesurfer.js'
import type { WaveformColors } from '@/services/theme'

/**
 * A waveform player in CONTAINER as the program's pages show one: bars, a seekable wave, and a
 * media element that plays the file (the wave is drawn from peaks the page hands it).
 */
export function createWaveformPlayer(container: HTMLElement, colors: WaveformColors): WaveSurfer {
  const { waveColor, cursorColor, progressColor } = colors
  return WaveSurfer.create({
    container,
    waveColor,
    cursorColor,
    progressColor,
    height: 90,
    cursorWidth: 2,
    barWidth: 2,
    barRadius: 2,
    barGap: 1,
    normalize: true,
    backend: 'MediaElement',
    mediaControls: false,
    autoplay: false,
    interact: true,
    dragToSeek: true,
  })
}
