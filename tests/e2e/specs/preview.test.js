import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'
import { CODE_TEXT, TEXT_TEXT, writePreviewFiles } from '../support/previewFiles.js'
import { copyToClipboard } from '../support/xclip.js'
import { zipFile } from '../support/zipFile.js'
import { animationsEnded } from '../support/settled.js'

// Screenshots for a person to look at; never part of the repository.
const shots = process.env.VELLUMINE_SHOTS ?? join(tmpdir(), 'vellumine-shots')
const previewLabels = JSON.parse(readFileSync(new URL('../../../resources/locales/zhCN.json', import.meta.url), 'utf8')).pages.preview

// What each viewer shows once its file is loaded, by kind.
const READY = {
  image: () => [...document.querySelectorAll('.image-preview img')].some((img) => img.complete && img.naturalWidth > 0),
  video: () => document.querySelector('#viewer-video')?.readyState >= 1 && !!document.querySelector('.plyr'),
  audio: () => !document.querySelector('.audio-loading') && document.querySelector('.duration')?.textContent === '00:04',
  code: () => !!document.querySelector('.code-preview .__code__ .hljs-keyword'),
  markdown: () => [...document.querySelectorAll('.markdown-preview img')].some((img) => img.complete && img.naturalWidth > 0),
  text: () => !!document.querySelector('.text-view')?.textContent,
  folder: () => !!document.querySelector('.folder-preview .n-tree-node'),
  zip: () => !!document.querySelector('.package-preview .n-tree-node .count-label'),
  tarGz: () => !!document.querySelector('.package-preview .n-tree-node .count-label'),
  rar: () => !!document.querySelector('.package-preview .n-tree-node .count-label'),
  office: () => !!document.querySelector('.preview-notice'),
  unknown: () => !!document.querySelector('.preview-notice'),
  sevenZip: () => !!document.querySelector('.preview-notice'),
}

describe('the preview window', () => {
  let desktop
  let list
  let files
  let preview

  // Right-clicks the tile of PATH in the file card and picks the preview entry; answers the
  // preview window's page once it shows PATH.
  async function previewFrom(path) {
    await waitFor(`the preview entry for ${path}`, async () => {
      await list.click(`.tile-slot[data-path="${path}"]`, { button: 'right' })
      await list.waitForSelector('.context-menu', { visible: true })
      const entry = await list.$('.context-menu .menu-entry[data-action="filePreview"]')
      if (!entry) await list.mouse.click(5, 5)
      return entry
    }).then((entry) => entry.click())
    preview ??= await desktop.program.page('/preview')
    await waitFor(`the preview of ${path}`, async () => (await shownPath()) === path)
    return preview
  }

  const shownPath = () => preview.evaluate(() => new URLSearchParams(window.location.search).get('filePath'))
  const waitReady = (kind) => preview.waitForFunction(READY[kind], { polling: 100 })
  const treeRows = () =>
    preview.$$eval('.n-tree-node', (nodes) =>
      nodes.map((node) => [
        node.querySelector('.n-tree-node-content__prefix')?.textContent ?? '',
        node.querySelector('.n-tree-node-content__text').textContent,
        node.querySelector('.count-label')?.textContent ?? '',
      ].join('')))
  const counterShows = (text) =>
    preview.waitForFunction((text) => document.querySelector('.search-counter')?.textContent === text, {}, text)
  const shoot = (name) => preview.screenshot({ path: join(shots, `preview-${name}.png`) })

  before(async () => {
    mkdirSync(shots, { recursive: true })
    desktop = await startDesktop({ settings: { autoHideWindow: false } })
    list = desktop.list
    await list.waitForSelector('.list-view', { polling: 50 })
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    const folder = join(desktop.session.folders.home, 'previews')
    mkdirSync(folder)
    files = await writePreviewFiles(folder)
    const uriList = Object.values(files).map((path) => `file://${encodeURI(path)}`).join('\r\n') + '\r\n'
    await copyToClipboard(desktop.session, uriList, 'text/uri-list')
    await list.waitForSelector(`.tile-slot[data-path="${files.image}"]`)
  })

  after(async () => {
    await desktop?.stop()
  })

  test('an image opens in the preview window, and a click opens the zoomable viewer', async () => {
    await previewFrom(files.image)
    await waitReady('image')
    assert.equal(await preview.$eval('.file-name', (node) => node.textContent), '文件名： photo.png')
    assert.match(await preview.$eval('.preview-footer', (node) => node.textContent), /^大小：.+B类型：image\/png$/)
    await shoot('image-light')
    await preview.click('.image-preview img')
    await preview.waitForSelector('.viewer-container .viewer-canvas img', { visible: true })
    await preview.keyboard.press('Escape')
    await preview.waitForSelector('.viewer-container', { hidden: true })
  })

  test('a second preview switches in place: same window, same size, new address', async () => {
    const before = await preview.evaluate(() => ({ width: window.outerWidth, height: window.outerHeight, length: history.length }))
    const windows = await invokeIn(list, 'plugin:window|get_all_windows')
    await previewFrom(files.video)
    assert.deepEqual(await invokeIn(list, 'plugin:window|get_all_windows'), windows)
    assert.deepEqual(await preview.evaluate(() => ({ width: window.outerWidth, height: window.outerHeight, length: history.length })), before)
    assert.equal(new URL(preview.url()).searchParams.get('isFolder'), 'false')
  })

  test('a WebM video plays in the player and seeks to its middle', async () => {
    await waitReady('video')
    const seeked = await preview.evaluate(async () => {
      const video = document.querySelector('#viewer-video')
      const middle = video.duration / 2
      await new Promise((resolve) => {
        video.addEventListener('seeked', resolve, { once: true })
        video.currentTime = middle
      })
      return { middle, now: video.currentTime, source: video.querySelector('source').src }
    })
    assert.ok(seeked.middle > 0.2, `duration ${seeked.middle * 2}`)
    assert.ok(Math.abs(seeked.now - seeked.middle) < 0.2, JSON.stringify(seeked))
    assert.match(seeked.source, /^asset:\/\/localhost\//)
    // The player's icons come from the bundle.
    assert.ok(await preview.$('.plyr svg use'))
    await shoot('video-light')
  })

  test('a WAV file shows its waveform and its duration', async () => {
    await previewFrom(files.audio)
    await waitReady('audio')
    const drawn = await preview.waitForFunction(() => {
      const host = document.querySelector('.wave-box > div')
      const canvases = host?.shadowRoot ? [...host.shadowRoot.querySelectorAll('canvas')] : []
      return canvases.some((canvas) => {
        const { width, height } = canvas
        if (!width || !height) return false
        const pixels = canvas.getContext('2d').getImageData(0, 0, width, height).data
        for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) return true
        return false
      })
    }, { polling: 200 })
    assert.ok(await drawn.jsonValue())
    await shoot('audio-light')
  })

  test('a code file is highlighted with line numbers and searched literally', async () => {
    await previewFrom(files.code)
    await waitReady('code')
    assert.equal(await preview.$eval('.__code__', (node) => node.textContent), CODE_TEXT)
    assert.match(await preview.$eval('.preview-footer', (node) => node.textContent), /类型：TypeScript$/)
    // One number per line, beside the code.
    const lines = CODE_TEXT.split('\n').length - (CODE_TEXT.endsWith('\n') ? 1 : 0)
    assert.equal(await preview.$eval('.line-numbers', (node) => node.textContent), Array.from({ length: lines }, (_, i) => `${i + 1}\n`).join(''))
    await preview.type('.search-input input', 'text')
    await counterShows('1 / 2')
    await preview.click('.next-match')
    await counterShows('2 / 2')
    assert.equal(await preview.$$eval('.__code__ .current-match, .__code__ .other-match', (marks) => marks.length), 2)
    await shoot('code-light')
  })

  test('a markdown file renders tables, line breaks and its relative image; raw HTML stays text', async () => {
    await previewFrom(files.markdown)
    await waitReady('markdown')
    const shown = await preview.evaluate(() => {
      const view = document.querySelector('.markdown-preview')
      return {
        cells: [...view.querySelectorAll('td')].map((cell) => cell.textContent),
        struck: view.querySelector('del')?.textContent,
        breaks: view.querySelectorAll('p br').length,
        image: view.querySelector('img').src,
        text: view.textContent,
        images: view.querySelectorAll('img').length,
        ran: window.__ran,
      }
    })
    assert.deepEqual(shown.cells, ['zip', '3'])
    assert.equal(shown.struck, 'struck')
    assert.ok(shown.breaks >= 1)
    assert.match(shown.image, /^asset:\/\/localhost\/.*pictures%2Fdot\.png$/)
    assert.match(shown.text, /<img src=x onerror="window\.__ran = 1">/)
    assert.equal(shown.images, 1)
    assert.equal(shown.ran, undefined)
    await shoot('markdown-light')
  })

  test('a plain text shows markup as text and counts case-sensitive matches', async () => {
    await previewFrom(files.text)
    await waitReady('text')
    assert.equal(await preview.$eval('.text-view', (node) => node.textContent), TEXT_TEXT)
    assert.equal(await preview.$('.text-view script'), null)
    await preview.type('.search-input input', 'foo')
    await counterShows('1 / 1')
    await preview.click('.case-toggle')
    await counterShows('1 / 2')
    assert.equal(await preview.evaluate(() => window.__ran), undefined)
    await shoot('text-light')
  })

  test('a long text scrolls to a match far down', async () => {
    await previewFrom(files.longText)
    await waitReady('text')
    // The query of the last text stands in the input.
    await preview.$eval('.search-input input', (input) => {
      input.focus()
      input.select()
    })
    await preview.keyboard.press('Backspace')
    await preview.type('.search-input input', 'far word')
    await counterShows('1 / 1')
    await preview.waitForFunction(() => {
      const mark = document.querySelector('.text-view .current-match')?.getBoundingClientRect()
      const view = document.querySelector('.text-view').getBoundingClientRect()
      return !!mark && mark.top >= view.top && mark.bottom <= view.bottom
    }, { polling: 100 })
    await shoot('long-text-light')
  })

  test('a folder opens level by level with its counts', async () => {
    await previewFrom(files.folder)
    await waitReady('folder')
    assert.match(await preview.$eval('.preview-footer', (node) => node.textContent), /^类型：文件夹$/)
    await preview.click('.n-tree-node-content')
    // The opened level is drawn in a moving wrapper first and drawn again once it has opened: only
    // then do its rows stay in place to be clicked.
    await waitFor('the folder read and opened', async () => (await treeRows()).length === 4 && !(await preview.$('.n-tree-motion-wrapper')))
    // Entries come in the order the directory is read.
    const rows = await treeRows()
    assert.equal(rows[0], '📂tree3个文件')
    assert.deepEqual(rows.slice(1).sort(), ['a.txt', 'b.txt', '📁empty'])
    const empty = rows.indexOf('📁empty')
    await (await preview.$$('.n-tree-node-content'))[empty].click()
    // Read, it counts 0 and adds nothing to the total.
    await waitFor('the empty folder read', async () => (await treeRows())[empty] === '📂empty0')
    assert.equal((await treeRows())[0], '📂tree3个文件')
    await shoot('folder-light')
  })

  for (const [kind, rows] of [
    ['zip', ['📂bundle.zip4个文件', '📁docs', 'readme.txt']],
    ['tarGz', ['📂sources.tar.gz3个文件', '📁lib', 'two.c']],
    ['rar', ['📂files.rar4个文件', '📁folder0']],
  ]) {
    test(`a ${kind} archive shows the tree of its entries`, async () => {
      await previewFrom(files[kind])
      await waitReady(kind)
      await preview.click('.n-tree-node-content')
      await waitFor('the root opened', async () => (await treeRows()).length > 1)
      assert.deepEqual(await treeRows(), rows)
      await shoot(`${kind}-light`)
    })
  }

  test('an archive 1,000 folders deep shows its tree; one 8,000 deep says it is too deep to draw', async () => {
    const deepZip = (folders) => {
      const path = join(desktop.session.folders.home, 'previews', `deep-${folders}.zip`)
      const name = `${Array.from({ length: folders }, (_, i) => `d${i}`).join('/')}/leaf.txt`
      writeFileSync(path, zipFile([{ name, data: 'leaf' }]))
      return path
    }
    // What the window service does for a preview window that is open: the page switches in place.
    const previewInPlace = async (path) => {
      await list.evaluate((filePath) => window.__vellumine.emit('reload-preview', { filePath, isFolder: false }), path)
      await waitFor(`the preview of ${path}`, async () => (await shownPath()) === path)
    }
    await previewFrom(files.zip)
    await waitReady('zip')

    await previewInPlace(deepZip(1000))
    await waitReady('zip')
    await preview.click('.n-tree-node-content')
    // Rows stay in place to be clicked once the opened level has left its moving wrapper.
    await waitFor('the root opened', async () => (await treeRows()).length === 2 && !(await preview.$('.n-tree-motion-wrapper')))
    await (await preview.$$('.n-tree-node-content'))[1].click()
    await waitFor('the first folder opened', async () => (await treeRows()).length === 3 && !(await preview.$('.n-tree-motion-wrapper')))
    assert.deepEqual(await treeRows(), ['📂deep-1000.zip1001个文件', '📂d0', '📁d1'])
    await shoot('deep-1000-light')

    await previewInPlace(deepZip(8000))
    const notice = await preview.waitForSelector('.package-preview .preview-notice')
    assert.equal(await notice.evaluate((node) => node.textContent.trim()), previewLabels.packageTooDeep.replace('${levels}', '1000'))
    assert.equal(await preview.$('.package-preview .n-tree'), null)
    await shoot('deep-8000-light')
  })

  test('a damaged zip shows the message, then no tree and no spinner', async () => {
    await previewFrom(files.brokenZip)
    const message = await preview.waitForSelector('.n-message__content')
    assert.match(await message.evaluate((node) => node.textContent), /^压缩包读取失败：.+/)
    await preview.waitForFunction(() => !document.querySelector('.package-preview .n-spin'))
    assert.equal(await preview.$('.package-preview .n-tree'), null)
    await shoot('damaged-zip-light')
  })

  test('files it cannot show get their notices', async () => {
    for (const [kind, notice] of [['office', 'nonsupport-preview-file'], ['sevenZip', 'nonsupport-preview-file'], ['unknown', 'preview-unknown-file']]) {
      await previewFrom(files[kind])
      await waitReady(kind)
      assert.equal(await preview.$eval('.preview-notice', (node) => node.dataset.notice), notice, kind)
      await shoot(`${kind}-light`)
    }
  })

  test('every viewer in the dark theme', async () => {
    const background = () => preview.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--theme-universal-background').trim())
    const light = await background()
    await list.evaluate(() => window.__vellumine.emit('theme-changed', 'dark'))
    await waitFor('the dark theme', async () => (await background()) !== light)
    for (const kind of ['image', 'video', 'audio', 'code', 'markdown', 'text', 'folder', 'zip', 'office']) {
      await previewFrom(files[kind])
      await waitReady(kind)
      if (kind === 'folder' || kind === 'zip') await preview.click('.n-tree-node-content')
      if (kind === 'code') {
        // Tokens without a colour of their own are drawn in the theme's text colour.
        const colours = await preview.evaluate(() => {
          const probe = document.createElement('span')
          probe.style.color = 'var(--theme-universal-text)'
          document.body.appendChild(probe)
          const text = getComputedStyle(probe).color
          probe.remove()
          return { text, property: getComputedStyle(document.querySelector('.__code__ .hljs-property')).color }
        })
        assert.equal(colours.property, colours.text)
      }
      await animationsEnded(preview)
      await shoot(`${kind}-dark`)
    }
    await list.evaluate(() => window.__vellumine.emit('theme-changed', 'light'))
  })
})
