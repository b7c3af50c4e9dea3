// The names the program gives the clipboard images it saves: "Vellumine_" + local time as
// YYYY-MM-DD_HH-MM-SS-mmm, then "-N" when that name was taken, then ".jpg". Only files named so are
// ever moved or deleted as saved images; any other file is the user's own.

const SAVED_IMAGE_NAME = /^(Vellumine_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}-\d{3})(-\d+)?\.jpg$/

export function isSavedImageName(name: string): boolean {
  return SAVED_IMAGE_NAME.test(name)
}

/**
 * The names to try for a saved image in another folder: its own name first, then "-1", "-2", ...
 * in place of any number it carries, so every name keeps the pattern.
 */
export function* savedImageNames(name: string): Generator<string> {
  yield name
  const stem = SAVED_IMAGE_NAME.exec(name)?.[1]
  if (!stem) return
  for (let n = 1; ; n++) {
    const candidate = `${stem}-${n}.jpg`
    if (candidate !== name) yield candidate
  }
}
