// Small tmpfs mounts for tests that need a disk that fills up. Mounting needs root (or a user
// namespace that allows it); a test skips with the reason when it cannot mount.
import { execFileSync } from 'node:child_process'
import { closeSync, mkdtempSync, openSync, rmSync, unlinkSync, writeSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

export function mountTmpfs(path, sizeBytes) {
  execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${sizeBytes},mode=0700`, 'tmpfs', path], { stdio: 'pipe' })
}

// Unmounts PATH; a mount still busy is detached lazily, so no test leaves a mount behind.
export function unmount(path) {
  try {
    execFileSync('umount', [path], { stdio: 'pipe' })
  } catch {
    execFileSync('umount', ['-l', path], { stdio: 'pipe' })
  }
}

// Why this machine cannot mount a tmpfs for a test, or undefined when it can.
export function tmpfsUnavailable() {
  const probe = mkdtempSync(join(tmpdir(), 'vellumine-tmpfs-probe-'))
  try {
    mountTmpfs(probe, 64 * 1024)
    unmount(probe)
    return undefined
  } catch (error) {
    return `cannot mount a tmpfs here: ${String(error.stderr ?? error.message).trim()}`
  } finally {
    rmSync(probe, { recursive: true, force: true })
  }
}

// Fills the file system of FOLDER until no byte more fits; answers the filler's path.
export function fillUp(folder) {
  const filler = join(folder, 'filler')
  const fd = openSync(filler, 'w')
  const block = Buffer.alloc(64 * 1024)
  try {
    for (let size = block.length; size >= 1; ) {
      try {
        writeSync(fd, block, 0, size)
      } catch (error) {
        if (error.code !== 'ENOSPC') throw error
        size = Math.floor(size / 2)
      }
    }
  } finally {
    closeSync(fd)
  }
  return filler
}

export function emptyAgain(filler) {
  unlinkSync(filler)
}

