import { invokeIn } from './program.js'

// Opens the about window beside the list: a page of the program's own whose calls show how long one
// window waits for another's work. Answers its page, its bridge ready.
export async function openAboutWindow(desktop) {
  await invokeIn(desktop.list, 'plugin:webview|create_webview_window', { options: { label: 'about', url: '/about' } })
  const page = await desktop.program.page('/about')
  await page.waitForFunction(() => !!window.__vellumine)
  return page
}
