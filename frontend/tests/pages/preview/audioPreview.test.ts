import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { NSlider } from 'naive-ui'
import AudioPreview from '@/pages/preview/components/AudioPreview.vue'
import { volumeIcon } from '@/pages/preview/audioControls'
import { files } from './fakeFiles'
import { mountViewer, settle } from './previewHarness'

vi.mock('@/host/fs', () => import('./fakeFiles'))
vi.mock('@/pages/preview/audioPeaks', () => ({ waveformPeaks: async () => [[0, 0.5, -1]] }))

// The waveform player, recording what the viewer asks of it.
class FakeWave {
  static last: FakeWave
  readonly calls: [string, ...unknown[]][] = []
  private readonly handlers = new Map<string, (value?: number) => void>()
  constructor(readonly options: Record<string, unknown>) {
    FakeWave.last = this
  }
  on(event: string, handler: (value?: number) => void) {
    this.handlers.set(event, handler)
  }
  emit(event: string, value?: number) {
    this.handlers.get(event)?.(value)
  }
  getDuration = () => 0
  load = async (...args: unknown[]) => void this.calls.push(['load', ...args])
  setTime = (t: number) => void this.calls.push(['setTime', t])
  play = async () => void this.calls.push(['play'])
  playPause = async () => void this.calls.push(['playPause'])
  seekTo = (p: number) => void this.calls.push(['seekTo', p])
  setVolume = (v: number) => void this.calls.push(['setVolume', v])
  setPlaybackRate = (r: number) => void this.calls.push(['setPlaybackRate', r])
  setOptions = (o: unknown) => void this.calls.push(['setOptions', o])
  destroy = () => void this.calls.push(['destroy'])
}
vi.mock('wavesurfer.js', () => ({ default: { create: (options: Record<string, unknown>) => new FakeWave(options) } }))

let wrapper: VueWrapper

beforeEach(async () => {
  files.clear()
  files.set('/f/tone.wav', { size: 1000 })
  wrapper = await mountViewer(AudioPreview, '/f/tone.wav')
  FakeWave.last.emit('ready', 4)
  await settle()
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const sliders = () => wrapper.findAllComponents(NSlider)
const wave = () => FakeWave.last
const callsOf = (name: string) => wave().calls.filter(([call]) => call === name)

test('the player plays the asset address with the decoded peaks and the theme colours', () => {
  expect(callsOf('load')).toEqual([['load', 'asset://localhost/%2Ff%2Ftone.wav', [[0, 0.5, -1]]]])
  expect(wave().options).toMatchObject({ height: 90, cursorWidth: 2, barWidth: 2, barRadius: 2, barGap: 1, normalize: true })
  expect(typeof wave().options.waveColor).toBe('string')
  expect(wrapper.find('.n-spin').exists()).toBe(false)
  expect(wrapper.find('.duration').text()).toBe('00:04')
})

describe('volume', () => {
  test.each([
    [0.5, 'volume-low', '50%'],
    [0.51, 'volume-high', '51%'],
    [0.29, 'volume-low', '28%'],
    [0, 'volume-off', '0%'],
  ])('at %s the icon is %s and the label reads %s', async (volume, icon, percent) => {
    await sliders()[2].vm.$emit('update:value', volume)
    await settle()
    expect(wrapper.find('.volume-icon').attributes('data-icon')).toBe(icon)
    expect(wrapper.find('.volume-setting .setting-label').text()).toBe(`Volume:${percent}`)
    expect(callsOf('setVolume').at(-1)).toEqual(['setVolume', volume])
    expect(volumeIcon(volume).iconName).toBe(icon)
  })
})

test('the speed slider stops only at its marks', async () => {
  const speed = sliders()[1]
  await speed.vm.$emit('update:value', 2)
  await settle()
  await speed.find('.n-slider-handle-wrapper').trigger('focus')
  await speed.find('.n-slider').trigger('keydown', { key: 'ArrowRight', code: 'ArrowRight' })
  await settle()
  expect(wrapper.find('.speed-setting .setting-label').text()).toBe('Speed:3x')
  await speed.find('.n-slider').trigger('keydown', { key: 'ArrowLeft', code: 'ArrowLeft' })
  await speed.find('.n-slider').trigger('keydown', { key: 'ArrowLeft', code: 'ArrowLeft' })
  await settle()
  expect(wrapper.find('.speed-setting .setting-label').text()).toBe('Speed:1.5x')
  expect(callsOf('setPlaybackRate').at(-1)).toEqual(['setPlaybackRate', 1.5])
})

describe('the end of the file', () => {
  test('with loop on, it plays again from the start', async () => {
    wave().emit('play')
    wave().emit('pause')
    wave().emit('finish')
    await settle()
    expect(wave().calls.slice(-2)).toEqual([['setTime', 0], ['play']])
  })

  test('with loop off, it stops with the time at the duration', async () => {
    await wrapper.find('.loop-button').trigger('click')
    wave().emit('play')
    wave().emit('audioprocess', 1.5)
    await settle()
    expect(wrapper.find('.current-time').text()).toBe('00:01')
    wave().emit('pause')
    wave().emit('finish')
    await settle()
    expect(callsOf('play')).toEqual([])
    expect(wrapper.find('.current-time').text()).toBe('00:04')
    expect(wrapper.find('.play-button').attributes('data-icon')).toBe('play')
  })
})

test('moving the progress slider seeks to its share of the duration', async () => {
  await sliders()[0].vm.$emit('update:value', 1)
  expect(callsOf('seekTo')).toEqual([['seekTo', 0.25]])
})
