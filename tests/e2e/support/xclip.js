// Drives the X11 CLIPBOARD selection with xclip, as another program copying would.
import { spawn, execFile } from 'node:child_process'

export function copyToClipboard(session, data, type = 'UTF8_STRING') {
  return new Promise((resolve, reject) => {
    // xclip forks to serve the selection and its first process exits once the data is taken in.
    const child = spawn('xclip', ['-selection', 'clipboard', '-t', type, '-i'], { env: session.env, stdio: ['pipe', 'ignore', 'pipe'] })
    let errors = ''
    child.stderr.on('data', (chunk) => { errors += chunk })
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`xclip failed: ${errors}`))))
    child.stdin.end(data)
  })
}

// How many copies PROGRAM's watcher has read so far: it logs a line for each (text, files, picture).
export const copiesRead = (program) => program.output.join('').split('检测到剪贴板有复制到新的').length - 1

export function readClipboard(session, type = 'UTF8_STRING') {
  return new Promise((resolve, reject) => {
    execFile('xclip', ['-selection', 'clipboard', '-t', type, '-o'], { env: session.env, encoding: 'buffer', maxBuffer: 256 * 1024 * 1024 },
      (error, stdout) => (error ? reject(error) : resolve(stdout)))
  })
}
