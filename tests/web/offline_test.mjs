// The page installed and offline, in Chromium: the server sends the
// compressed copies (brotli, with Vary); after one visit the service worker
// holds the whole site, and with the network gone a reload still asks the
// question and plays the show. The manifest names the icons. The program
// is published under a name made from its contents, kept for good; the page
// itself is asked for again each time. A data file cut short while the site
// was copied (a 200 with its first 60,000 bytes) is never kept: the page
// plays once the server has the whole file, and a wrong body in the cache
// is replaced from the network.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { cacheControl } from '../../scripts/web_serve.mjs'
import { launchBrowser, publishedPath, serve, webDir } from './support.mjs'

const { server, url } = await serve(path.join(webDir, 'site'))
const browser = await launchBrowser()
try {
  const context = await browser.newContext({ viewport: { width: 800, height: 640 } })
  const page = await context.newPage()
  page.on('pageerror', (e) => console.error(`page error: ${e}`))
  await page.goto(`${url}?test`)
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

// The site while it is copied: the picture file cut short, sent as whole
// (and as one the browser may keep for good).
const gfx = publishedPath('/data/preview.gfx')
const whole = readFileSync(path.join(webDir, 'site', gfx))
const overrides = new Map([
  [
    gfx,
    (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Cache-Control': cacheControl(gfx) })
      res.end(whole.subarray(0, 60000))
    },
  ],
])
const copying = await serve(path.join(webDir, 'site'), { overrides })
const shortBrowser = await launchBrowser()
try {
  const context = await shortBrowser.newContext({ viewport: { width: 800, height: 640 } })
  const page = await context.newPage()
  page.on('pageerror', (e) => console.error(`page error: ${e}`))
  // The service worker's install, to its end: 'activated' or 'redundant'.
  const installed = () =>
    page.evaluate(async () => {
      const reg = await navigator.serviceWorker.register('sw.js')
      const w = reg.installing || reg.waiting || reg.active
      return new Promise((resolve) => {
        const check = () => (w.state === 'activated' || w.state === 'redundant') && resolve(w.state)
        w.addEventListener('statechange', check)
        check()
      })
    })
  const question = () =>
    page
      .waitForFunction(() => window.preview && window.preview.questionMs !== null, null, { timeout: 30000 })
      .catch(async (e) => {
        const said = await page.evaluate(() => [document.getElementById('status').textContent, ...window.preview.textRows.filter(Boolean)])
        throw new Error(`no question: ${said.join(' / ')} (${e.message})`)
      })
  await page.goto(copying.url)
  await page.waitForFunction(() => window.preview.phase === 'ended', null, { timeout: 30000 })
  assert.equal(await page.evaluate(() => window.preview.exitCode), 4, 'the picture file cut short')
  assert.equal(await installed(), 'redundant', 'the service worker kept a file cut short')

  // The copy done: the page plays, though the browser's cache has the short one.
  overrides.clear()
  await page.reload()
  await question()
  assert.equal(await installed(), 'activated')
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 })
  await context.setOffline(true)
  await page.reload()
  await question()

  // A wrong body in the cache under the file's name is dropped, taken again
  // from the server, and kept whole.
  await page.evaluate(async (name) => {
    const key = (await caches.keys()).find((k) => k.startsWith('preview-'))
    await (await caches.open(key)).put(name, new Response(new Uint8Array(120619)))
  }, gfx.slice(1))
  await context.setOffline(false)
  // The worker started again, as the browser does after it idles: it has
  // checked nothing yet.
  const cdp = await context.newCDPSession(page)
  await cdp.send('ServiceWorker.enable')
  await cdp.send('ServiceWorker.stopAllWorkers')
  await page.reload()
  await question()
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 })
  await context.setOffline(true)
  await page.reload()
  await question()
  console.log('offline: a data file cut short is never kept; a wrong one in the cache is replaced')
  await context.close()
} finally {
  await shortBrowser.close()
  copying.server.close()
}
