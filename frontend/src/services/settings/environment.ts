import { platform } from '@/host/os'

// Facts of this window's environment, fixed when the module loads.

function hostPlatform(): string {
  try {
    return platform()
  } catch {
    // No bridge (a test without a transport): behave as on this program's own platform.
    return 'linux'
  }
}

/** The host reports macOS. */
export const isMac = hostPlatform() === 'macos'

/** The host reports Linux. */
export const isLinux = hostPlatform() === 'linux'

/** Development-only controls (the title bar's reload button) show only while this is true. */
export const isDev = false

/** Replaces malformed sequences instead of failing, so a damaged file still reads. */
export const utf8Decoder = new TextDecoder('utf-8')
