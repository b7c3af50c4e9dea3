import { open } from '@/host/dialog'
import { emit } from '@/host/event'
import { lstat } from '@/host/fs'
import { sep } from '@/host/path'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import { setImageBasePath } from '@/services/settings'
import { errorText } from '@/utils/errorText'
import { getFileName } from '@/utils/fileName'
import { deleteFile, moveFile, removeEmptyFolder } from '@/utils/fileSystem'
import { normalizeAbsolutePath } from '@/utils/pathGuard'
import { logError } from '@/utils/quietLog'
import { isSavedImageName, savedImageNames } from '@/utils/savedImageName'
import { saveSetting } from '../state/savePattern'
import type { SettingsPageState } from '../state/settingsPageState'

// The image folder: choosing another one, and moving the images the program saved into it.

export const RELOAD_ITEMS = 'reload-items'
const FAILURE_LOG = '修改图片存储路径设置出错:'
/** The dialog stays on the finished count this long before it closes. */
export const MOVE_CLOSE_DELAY_MS = 100
const MAX_NAME_TRIES = 1000

/** The move dialog: before the move it asks, during it it counts. */
export interface ImageMove {
  dialogShown: boolean
  imageRowCount: number
  moving: boolean
  movedCount: number
}

export function newImageMove(): ImageMove {
  return { dialogShown: false, imageRowCount: 0, moving: false, movedCount: 0 }
}

/**
 * The folder icon: the chosen folder is stored at once (new images go there from now on); when
 * image rows exist, the move dialog asks whether the saved ones move too. The page stays busy
 * while the dialog is open.
 */
export async function chooseImageFolder(page: SettingsPageState, move: ImageMove): Promise<void> {
  let chosen: string | null
  try {
    chosen = await open({
      directory: true,
      multiple: false,
      defaultPath: page.editedSettings.imageBasePath || undefined,
      canCreateDirectories: true,
    })
  } catch (e) {
    logError(FAILURE_LOG + errorText(e))
    page.message.error(page.label('saveFailedMsg'))
    return
  }
  if (chosen === null) return
  page.editedSettings.imageBasePath = chosen
  if (chosen === page.savedSettings.imageBasePath) return
  const saved = await saveSetting(page, { key: 'imageBasePath', value: chosen, store: setImageBasePath, failureLog: FAILURE_LOG })
  if (!saved) return
  try {
    const [row] = await (await ClipboardDB.getInstance()).getItemCount('image')
    move.imageRowCount = Number(row?.count ?? 0)
  } catch (e) {
    logError('获取图片记录数量失败:' + errorText(e))
    return
  }
  if (move.imageRowCount > 0) {
    page.isSavingSettings.value = true
    move.dialogShown = true
  }
}

/** Cancel, or any other closing before the move: the images and their rows stay where they are. */
export function cancelImageMove(page: SettingsPageState, move: ImageMove): void {
  if (move.moving) return
  move.dialogShown = false
  page.isSavingSettings.value = false
}

function folderOf(path: string): string {
  const at = path.lastIndexOf(sep())
  return at > 0 ? path.slice(0, at) : sep()
}

function inFolder(folder: string, name: string): string {
  return folder.endsWith(sep()) ? folder + name : folder + sep() + name
}

function sameFolder(a: string, b: string): boolean {
  return (normalizeAbsolutePath(a) ?? a) === (normalizeAbsolutePath(b) ?? b)
}

/** An image the program saved: a regular file (not a link) with the program's name pattern. */
async function isSavedImage(path: string): Promise<boolean> {
  if (!isSavedImageName(getFileName(path))) return false
  const info = await lstat(path).catch(() => undefined)
  return Boolean(info?.isFile && !info.isSymlink)
}

/** The first of the image's names that nothing in FOLDER holds yet, so no file is ever replaced. */
async function freeTarget(folder: string, name: string): Promise<string | undefined> {
  let tries = 0
  for (const candidate of savedImageNames(name)) {
    if (++tries > MAX_NAME_TRIES) return undefined
    const path = inFolder(folder, candidate)
    const taken = await lstat(path).then(
      () => true,
      () => false,
    )
    if (!taken) return path
  }
  return undefined
}

/**
 * Moves one row's image into FOLDER: copy, record the new path, then remove the source. After a
 * failed copy or a failed row update the source and the row stay as they were and no copy is left.
 * Answers whether it moved.
 */
async function moveImageRow(db: ClipboardDB, id: number, source: string, folder: string): Promise<boolean> {
  if (sameFolder(folderOf(source), folder) || !(await isSavedImage(source))) return false
  const target = await freeTarget(folder, getFileName(source))
  if (!target) return false
  const moved = await moveFile(source, target, () => db.updateItemFilePath(id, target))
  if (!moved) {
    // A copy that failed part-way; the name was free before, so nothing else is lost.
    const left = await lstat(target).then(
      () => true,
      () => false,
    )
    if (left) await deleteFile(target)
  }
  return moved
}

export interface MoveTiming {
  wait(ms: number): Promise<void>
}

const realTiming: MoveTiming = { wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)) }

/**
 * The dialog's confirm button: moves every saved image into the new folder, row by row, counting
 * each row; removes each old folder that held a moved image once it is empty; closes the dialog a
 * moment after the last row and has the list window reload.
 */
export async function moveSavedImages(page: SettingsPageState, move: ImageMove, timing: MoveTiming = realTiming): Promise<void> {
  move.moving = true
  move.movedCount = 0
  const folder = page.savedSettings.imageBasePath
  const oldFolders = new Set<string>()
  try {
    const db = await ClipboardDB.getInstance()
    const rows = await db.getItems('image')
    move.imageRowCount = rows.length
    for (const row of rows) {
      if (row.file_path && (await moveImageRow(db, row.id, row.file_path, folder))) oldFolders.add(folderOf(row.file_path))
      move.movedCount++
    }
    for (const old of oldFolders) await removeEmptyFolder(old)
  } catch (e) {
    logError('移动图片失败:' + errorText(e))
    page.message.error(page.label('saveFailedMsg'))
  }
  await timing.wait(MOVE_CLOSE_DELAY_MS)
  move.dialogShown = false
  move.imageRowCount = 0
  move.movedCount = 0
  move.moving = false
  page.isSavingSettings.value = false
  await emit(RELOAD_ITEMS).catch((e) => logError('移动图片失败:' + errorText(e)))
}
