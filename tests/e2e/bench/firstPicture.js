// The first picture copied after a start into an image folder that already holds many pictures
// (BENCH_FOLDER_PICTURES, 50,000): the time from the copy to its row, and the same for the picture
// copied next, over BENCH_FIRST_PICTURE_STARTS starts of the program on the same folder.
import { readFileSync, mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { makeTestPicture } from '../support/helpers.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'

const FOLDER_PICTURES = Number(process.env.BENCH_FOLDER_PICTURES ?? 50000)
const PICTURE_ROWS = "SELECT count(*) AS n FROM clipboard_items WHERE type = 'image'"

// Named as the program names its pictures, a few bytes each: the folder's size is in its entries.
function fillFolder(folder, count) {
  mkdirSync(folder, { recursive: true })
  const bytes = Buffer.from([0xff, 0xd8, 0xff, 0xd9])
  for (let i = 0; i < count; i++) {
    const seconds = String(i % 60).padStart(2, '0')
    const minutes = String(Math.floor(i / 60) % 60).padStart(2, '0')
    const hours = String(Math.floor(i / 3600) % 24).padStart(2, '0')
    writeFileSync(join(folder, `Vellumine_2023-05-01_${hours}-${minutes}-${seconds}-${String(i % 1000).padStart(3, '0')}-${i}.jpg`), bytes)
  }
}

// Answers {first, next}: ms from each of two picture copies to its row, for each of STARTS starts.
export async function firstPictureTimes(starts) {
  let folder
  const desktop = await startDesktop({
    prepare: (session) => {
      folder = join(session.root, 'Pictures')
      fillFolder(folder, FOLDER_PICTURES)
      const dataFolder = join(session.folders.data, 'com.marn.Vellumine')
      mkdirSync(dataFolder, { recursive: true })
      writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify({ enableImageSave: true, imageBasePath: folder, autoHideWindow: false }))
    },
  })
  const { session } = desktop
  const pictures = []
  for (let i = 0; i < 2 * starts; i++) pictures.push(readFileSync(await makeTestPicture(join(session.root, `copy-${i}.png`), 320, 240, 3 + i)))
  const first = []
  const next = []
  let program = desktop.program
  let list = desktop.list
  try {
    for (let run = 0; run < starts; run++) {
      if (run > 0) {
        program = await startProgram(session)
        list = await program.page('/list')
      }
      await listStarted(list)
      await waitFor('the watcher', () => invokeIn(list, 'is_listening'))
      // Looked for from the page itself, every few ms: the debugging port's round trip is slower.
      const toRow = async (png) => {
        const before = (await invokeIn(list, 'plugin:sql|select', { db: 'sqlite:clipboard.db', query: PICTURE_ROWS, values: [] }))[0].n
        const started = Date.now()
        await copyToClipboard(session, png, 'image/png')
        await list.evaluate(async (query, before) => {
          for (;;) {
            const [{ n }] = await window.__vellumine.invoke('plugin:sql|select', { db: 'sqlite:clipboard.db', query, values: [] })
            if (n > before) return
            await new Promise((resolve) => setTimeout(resolve, 5))
          }
        }, PICTURE_ROWS, before)
        return Date.now() - started
      }
      first.push(await toRow(pictures[2 * run]))
      next.push(await toRow(pictures[2 * run + 1]))
      await program.stop()
    }
  } finally {
    await desktop.stop()
  }
  return { first, next }
}
