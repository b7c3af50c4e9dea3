import Plyr from 'plyr'
import spriteUrl from 'plyr/dist/plyr.svg?url'
import blankVideoUrl from '@/assets/blank.webm?url'
import { assetUrl } from '@/utils/assetUrl'
import { getVideoMimeType } from '@/utils/fileTypes'

// The player's icons and its blank video come from the program itself, never from the network.
export const PLAYER_OPTIONS: Plyr.Options = {
  autoplay: false,
  volume: 1,
  ratio: '16:9',
  speed: { selected: 1, options: [0.5, 1, 1.5, 2, 3, 5] },
  fullscreen: { enabled: true, fallback: true, iosNative: true },
  captions: { active: true, update: false, language: 'auto' },
  iconUrl: spriteUrl,
  blankVideo: blankVideoUrl,
  i18n: {
    restart: '重播',
    play: '播放',
    pause: '暂停',
    volume: '音量',
    mute: '静音',
    pip: '画中画',
    normal: '默认',
    quality: '画质',
    download: '下载',
    enterFullscreen: '全屏',
    exitFullscreen: '关闭全屏',
    captions: 'Captions',
    settings: '设置',
    speed: '倍速',
    loop: '循环播放',
  },
}

/** The video element for PATH, built by DOM calls so that no part of the path is read as markup. */
export function createVideoElement(path: string): HTMLVideoElement {
  const video = document.createElement('video')
  video.id = 'viewer-video'
  video.style.width = '100%'
  video.preload = 'auto'
  const source = document.createElement('source')
  source.src = assetUrl(path)
  source.type = getVideoMimeType(path)
  video.appendChild(source)
  video.appendChild(document.createTextNode('您的浏览器不支持 video 标签。'))
  return video
}

/** Replaces what CONTAINER shows with a player of PATH. */
export function createVideoPlayer(container: HTMLElement, path: string): Plyr {
  const video = createVideoElement(path)
  container.replaceChildren(video)
  return new Plyr(video, PLAYER_OPTIONS)
}
