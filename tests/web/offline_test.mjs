// The page installed and offline, in Chromium: the server sends the
// compressed copies (brotli, with Vary); after one visit the service worker
// holds the whole site, and with the network gone a reload still asks the
// question and plays the show. The manifest names the icons. The program
// is published under a name made from its contents, kept for good; the page
// itself is asked for again each time.
import assert from 'node:assert/strict'
import path from 'node:path'
import { launchBrowser, publishedPath, serve, webDir } from './support.mjs'

const { server, url } = await serve(path.join(webDir, 'site'))
const browser = await launchBrowser()
try {
  const context = await browser.newContext({ viewport: { width: 800, height: 640 } })
  const page = await context.newPage()
  page.on('pageerror', (e) => console.error(`page error: ${e}`))
  await page.goto(url)
  await page.waitForFunction(() => window.preview.questionMs !== null)

  const wasm = publishedPath('/preview.wasm')
  assert.match(wasm, /^\/preview\.[0-9a-f]{16}\.wasm$/)
  const sent = await page.evaluate(async (wasm) => {
    const r = await fetch(wasm.slice(1), { cache: 'no-store' })
    const html = await fetch('./', { cache: 'no-store' })
    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json()
    return {
      encoding: r.headers.get('content-encoding'),
      vary: r.headers.get('vary'),
      type: r.headers.get('content-type'),
      bytes: (await r.arrayBuffer()).byteLength,
      icons: manifest.icons.map((i) => i.sizes),
      kept: r.headers.get('cache-control'),
      pageKept: html.headers.get('cache-control'),
    }
  }, wasm)
  assert.equal(sent.encoding, 'br', 'preview.wasm is not sent compressed')
  assert.equal(sent.vary, 'Accept-Encoding')
  assert.equal(sent.type, 'application/wasm')
  assert.ok(sent.bytes > 100000, 'the program arrived whole')
  assert.ok(sent.icons.includes('256x256'))
  assert.equal(sent.kept, 'public, max-age=31536000, immutable')
  assert.equal(sent.pageKept, 'no-cache')

  // The service worker has the whole site once it controls the page.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 })
  await context.setOffline(true)
  await page.reload()
  await page.waitForFunction(() => window.preview && window.preview.questionMs !== null, null, { timeout: 30000 })
  assert.equal(await page.evaluate(() => window.preview.textRows[0]), 'DO YOU WANNA HEAR SB-MUSIC (Y/N) ?')
  await page.keyboard.press('y')
  await page.waitForFunction(() => window.preview.graphics, null, { timeout: 30000 })
  await page.evaluate(() => window.preview.skipAhead(10))
  await page.waitForFunction(() => window.preview.shownFrame > 700, null, { timeout: 30000 })
  console.log(`offline: the show plays from the service worker's cache (program ${sent.bytes} bytes, sent as br)`)
  await context.close()
} finally {
  await browser.close()
  server.close()
}
