// What the browser tests share: the web build's folders served on localhost,
// and a page in one of three engines, all Debian's: chromium (playwright-core),
// firefox-esr (puppeteer-core over WebDriver BiDi) and WebKitGTK (its
// WebKitWebDriver, under an Xvfb of its own). PREVIEW_ENGINE chooses
// (chromium by default). Each page offers the few calls the tests use, as
// playwright names them: goto, evaluate(fn, arg), waitForFunction(fn, arg,
// { timeout }), keyboard.press(key), setViewportSize, and downloads(n): the
// first n files the page downloads ({ name, bytes }; called before they
// begin).
import { chromium } from 'playwright-core'
import { spawn } from 'node:child_process'
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { createServer } from 'node:net'
import { fileURLToPath } from 'node:url'
import path from 'node:path'
import { serve } from '../../scripts/web_serve.mjs'

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..')
// The native build (its tools) and the web build, as ctest passes them.
export const buildDir = process.env.PREVIEW_BUILD_DIR || path.join(sourceDir, 'build')
export const webDir = process.env.PREVIEW_WEB_DIR || path.join(sourceDir, 'build-web')
export const engine = process.env.PREVIEW_ENGINE || 'chromium'

export { serve }

// The path a file of the site is published at (the program and the data set
// are named by their contents): '/data/preview.gfx' -> '/data/preview.<digest>.gfx',
// as the site's index.html lists them.
export function publishedPath(urlPath) {
  const html = readFileSync(path.join(webDir, 'site', 'index.html'), 'utf8')
  const listed = html.match(/<script type="application\/json" id="site-files">(.*?)<\/script>/)
  const names = listed ? JSON.parse(listed[1]) : {}
  return `/${names[urlPath.slice(1)] || urlPath.slice(1)}`
}

// The page sets window.preview only after its top-level await (the tests'
// hooks load first), which the load event does not wait for: a test's first
// look at window.preview must come after it, or after the page said that its
// scripts could not load.
const kPageStarted = () =>
  !document.getElementById('screen') || window.preview !== undefined || /could not/.test(document.getElementById('status')?.textContent ?? '')

// Every page a test or a benchmark opens goes there through this goto; a
// load that names its own waitUntil (the benchmarks' timed loads) is left
// as asked.
function waitingForStart(page) {
  const goto = page.goto.bind(page)
  page.goto = async (url, options) => {
    const response = await goto(url, options)
    if (!options?.waitUntil) await page.waitForFunction(kPageStarted)
    return response
  }
  return page
}

export async function launchBrowser() {
  // playwright's own browser download does not work here: Debian's chromium.
  const browser = await chromium.launch({
    executablePath: process.env.PREVIEW_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // As root (CI) without a sandbox; a small /dev/shm is not relied on.
    args: ['--no-sandbox', '--disable-dev-shm-usage', '--mute-audio'],
  })
  const newContext = browser.newContext.bind(browser)
  browser.newContext = async (options) => {
    const context = await newContext(options)
    const newPage = context.newPage.bind(context)
    context.newPage = async () => waitingForStart(await newPage())
    return context
  }
  const newPage = browser.newPage.bind(browser)
  browser.newPage = async (options) => waitingForStart(await newPage(options))
  return browser
}

function reportConsole(type, text) {
  if (type === 'error') console.error(`page console: ${text}`)
}

async function openChromium(viewport) {
  const browser = await launchBrowser()
  const page = await browser.newPage({ viewport })
  page.on('pageerror', (e) => console.error(`page error: ${e}`))
  page.on('console', (m) => reportConsole(m.type(), m.text()))
  page.downloads = (n) =>
    new Promise((resolve) => {
      const got = []
      const take = async (d) => {
        got.push({ name: d.suggestedFilename(), bytes: readFileSync(await d.path()) })
        if (got.length < n) return
        page.off('download', take)
        resolve(got)
      }
      page.on('download', take)
    })
  return { page, close: () => browser.close() }
}

async function openFirefox(viewport) {
  const { default: puppeteer } = await import('puppeteer-core')
  // WebDriver BiDi as puppeteer speaks it says nothing of downloads: Firefox
  // saves them, unasked, into a folder of the test's own, which is watched.
  const downloadDir = mkdtempSync(path.join(tmpdir(), 'preview-downloads-'))
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.PREVIEW_FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    extraPrefsFirefox: {
      // Sound may start on the tests' synthetic keys, muted.
      'media.autoplay.default': 0,
      'media.volume_scale': '0.0',
      'media.cubeb.force_mock_context': true,
      'browser.download.folderList': 2,
      'browser.download.dir': downloadDir,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.alwaysOpenPanel': false,
    },
  })
  const p = await browser.newPage()
  await p.setViewport(viewport)
  p.on('pageerror', (e) => console.error(`page error: ${e}`))
  p.on('console', (m) => reportConsole(m.type(), m.text()))
  const page = {
    goto: async (url) => {
      const response = await p.goto(url)
      await p.waitForFunction(kPageStarted, { timeout: 30000, polling: 100 })
      return response
    },
    evaluate: (fn, arg) => p.evaluate(fn, arg),
    waitForFunction: (fn, arg, { timeout = 30000 } = {}) => p.waitForFunction(fn, { timeout, polling: 100 }, arg),
    keyboard: { press: (key) => p.keyboard.press(key) },
    setViewportSize: (size) => p.setViewport(size),
    downloads: (n, options) => savedFiles(downloadDir, n, options),
    raw: p,
  }
  const close = async () => {
    await browser.close()
    rmSync(downloadDir, { recursive: true, force: true })
  }
  return { page, close }
}

// The first n files a browser saved into dir, once whole: Firefox writes a
// .part beside each until it is, and a PNG is whole once it ends in its
// IEND chunk.
async function savedFiles(dir, n, { timeout = 30000 } = {}) {
  const end = Date.now() + timeout
  const whole = (f) => f.bytes.length > 0 && (!f.name.endsWith('.png') || f.bytes.toString('latin1', f.bytes.length - 8, f.bytes.length - 4) === 'IEND')
  for (;;) {
    const names = readdirSync(dir, { withFileTypes: true })
      .filter((f) => f.isFile() && !f.name.startsWith('.'))
      .map((f) => f.name)
    if (names.length >= n && !names.some((f) => f.endsWith('.part'))) {
      const files = names.map((name) => ({ name, bytes: readFileSync(path.join(dir, name)) }))
      if (files.every(whole)) return files
    }
    if (Date.now() > end) throw new Error(`${names.length} of ${n} downloads saved after ${timeout} ms: ${names.join(' ')}`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer()
    s.once('error', reject)
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address()
      s.close(() => resolve(port))
    })
  })
}

// An X server of the test's own, on the display it picks itself.
function startXvfb() {
  return new Promise((resolve, reject) => {
    const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    })
    let got = ''
    x.once('error', reject)
    x.stdio[3].on('data', (d) => {
      got += d
      if (got.includes('\n')) resolve({ display: `:${got.trim()}`, stop: () => x.kill() })
    })
  })
}

// WebDriver's codes for the keys that are no character.
const kWebDriverKeys = {
  Escape: '\uE00C',
  Enter: '\uE007',
  Tab: '\uE004',
  ' ': ' ',
  Pause: '\uE00B',
  PageUp: '\uE00E',
  PageDown: '\uE00F',
  F12: '\uE03C',
}

async function openWebKit(viewport) {
  const x = await startXvfb()
  const port = await freePort()
  // MiniBrowser saves what the page downloads, unasked, into its home: one
  // of the test's own, where downloads(n) finds them.
  const home = mkdtempSync(path.join(tmpdir(), 'preview-webkit-home-'))
  const driver = spawn(process.env.PREVIEW_WEBKITDRIVER || 'WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, DISPLAY: x.display, HOME: home },
    stdio: 'ignore',
  })
  const base = `http://127.0.0.1:${port}`
  const call = async (method, url, body) => {
    const r = await fetch(base + url, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    const j = await r.json()
    if (!r.ok) throw new Error(`WebDriver ${url}: ${JSON.stringify(j.value)}`)
    return j.value
  }
  let session = null
  for (let tries = 0; !session; ++tries) {
    try {
      session = await call('POST', '/session', {
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': {
              binary: process.env.PREVIEW_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
              args: ['--automation'],
            },
          },
        },
      })
    } catch (e) {
      if (tries > 50) throw e
      await new Promise((r) => setTimeout(r, 200))
    }
  }
  const s = `/session/${session.sessionId}`
  const evaluate = (fn, arg) =>
    // WebKit's driver cannot return undefined.
    call('POST', `${s}/execute/sync`, {
      script: `return Promise.resolve((${fn}).apply(null, arguments)).then((r) => (r === undefined ? null : r))`,
      args: [arg ?? null],
    })
  const page = {
    goto: async (url) => {
      await call('POST', `${s}/url`, { url })
      await page.waitForFunction(kPageStarted)
    },
    evaluate,
    waitForFunction: async (fn, arg, { timeout = 30000 } = {}) => {
      const end = Date.now() + timeout
      for (;;) {
        // A page busy running the program may leave a poll unanswered.
        const ok = await evaluate(fn, arg).catch((e) => {
          if (!/Could not parse script result/.test(e.message)) throw e
          return false
        })
        if (ok) return
        if (Date.now() > end) throw new Error(`waitForFunction timed out: ${fn}`)
        await new Promise((r) => setTimeout(r, 100))
      }
    },
    keyboard: {
      press: (key) => {
        const value = kWebDriverKeys[key] || key
        return call('POST', `${s}/actions`, {
          actions: [{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }],
        })
      },
    },
    setViewportSize: ({ width, height }) => call('POST', `${s}/window/rect`, { width, height }),
    downloads: (n, options) => savedFiles(home, n, options),
  }
  await page.setViewportSize(viewport)
  const close = async () => {
    await call('DELETE', s).catch(() => {})
    driver.kill()
    x.stop()
    rmSync(home, { recursive: true, force: true })
  }
  return { page, close }
}

const kOpen = { chromium: openChromium, firefox: openFirefox, webkit: openWebKit }

// Runs body(page, url) with folder served and a fresh page in the chosen
// engine; closes everything.
export async function withPage(folder, body, { overrides, viewport = { width: 800, height: 640 } } = {}) {
  if (!kOpen[engine]) throw new Error(`PREVIEW_ENGINE: no engine "${engine}" (chromium, firefox, webkit)`)
  const { server, url } = await serve(folder, { overrides })
  let opened = null
  try {
    opened = await kOpen[engine](viewport)
    return await body(opened.page, url)
  } finally {
    if (opened) await opened.close()
    server.close()
  }
}
