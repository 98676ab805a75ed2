// A server that fails the page: every way ends in a line on the status line
// that says what went wrong, naming the file, never "Loading…" for ever, nor
// a missing file for what is a server's fault; a program sent without its
// type still runs. A data file or the program that stalls is given up after
// the stall time, not twice that (it was fetched again once the first
// stalled). A page whose bridge lacks a call the program makes says so
// before the program starts.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { publishedPath, webDir, withPage } from './support.mjs'

// When the first request for a stalling file came (ms).
let stallAsked = null
const stall = (req, res) => {
  stallAsked ??= performance.now()
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': '500000' })
  res.write(Buffer.alloc(1000))
  // ... and nothing more, until the page gives up (the test's server closes it).
}
const cut = (req, res) => {
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': '500000' })
  res.write(Buffer.alloc(1000), () => setTimeout(() => res.socket.destroy(), 100))
}
const fail = (req, res) => {
  res.writeHead(500, 'Internal Server Error', { 'Content-Type': 'text/plain' })
  res.end('broken\n')
}

// The program as a server that does not know .wasm sends it: the browser will
// not compile that as it streams in, and the page must compile it itself.
const untyped = (req, res) => {
  res.writeHead(200, { 'Content-Type': 'application/octet-stream' })
  res.end(readFileSync(path.join(webDir, 'site', publishedPath('/preview.wasm'))))
}

// A script cut short: it comes, and does not run.
const broken = (req, res) => {
  res.writeHead(200, { 'Content-Type': 'text/javascript' })
  res.end('var PreviewProgram = (function () {\n')
}

// The page's bridge of another build, without one of the calls the program
// makes: told before the program starts, not a TypeError mid-show.
const bridge = readFileSync(path.join(webDir, 'site', 'bridge.js'), 'utf8')
assert.match(bridge, /^ {2}takeKey,$/m)
const withoutTakeKey = (req, res) => {
  res.writeHead(200, { 'Content-Type': 'text/javascript' })
  res.end(bridge.replace(/^ {2}takeKey,\n/m, ''))
}

const cases = [
  { name: 'a program without its type', path: '/preview.wasm', answer: untyped, want: /^Y: with music, N: without/ },
  { name: 'a data file answered 500', path: '/data/preview1.sfx', answer: fail, want: /data\/preview1\.sfx: the server answered 500 Internal Server Error/ },
  { name: 'a data file that stalls', path: '/data/preview.gfx', answer: stall, stallMs: 4000, want: /data\/preview\.gfx: the download stopped \(nothing for 4 s after 1000 bytes\)/ },
  { name: 'a program that stalls', path: '/preview.wasm', answer: stall, stallMs: 4000, want: /preview\.wasm: the download stopped \(nothing for 4 s after 1000 bytes\)/ },
  { name: 'a program cut off', path: '/preview.wasm', answer: cut, want: /preview\.wasm: the download was cut off after \d+ bytes/ },
  { name: "the page's script answered 500", path: '/page.js', answer: fail, want: /could not load its script page\.js/ },
  { name: 'no music.js', path: '/music.js', answer: null, want: /could not load its script music\.js \(the server does not have it\)/ },
  { name: 'a music.js cut short', path: '/music.js', answer: broken, want: /could not run its script music\.js \(.*SyntaxError/ },
  { name: "no program's glue", path: '/preview.js', answer: null, want: /could not load preview\.js: the server does not have it/ },
  { name: "a program's glue cut short", path: '/preview.js', answer: broken, want: /could not load preview\.js: its \d+ bytes are not the file its name says/ },
  { name: 'a bridge without takeKey', path: '/bridge.js', answer: withoutTakeKey, want: /could not start the program: the page lacks takeKey, which the program calls/ },
  { name: 'no sound player', path: '/music_worklet.js', answer: null, key: 'y', want: /The music cannot be played: the sound player did not load/ },
]

let failures = 0
for (const c of cases) {
  stallAsked = null
  const [status, toldMs] = await withPage(
    path.join(webDir, 'site'),
    async (page, url) => {
      await page.goto(`${url}?stall=${c.stallMs ?? 1500}`)
      if (c.key) {
        await page.waitForFunction(() => window.preview.questionMs !== null)
        await page.keyboard.press(c.key)
      }
      const want = c.want.source
      await page
        .waitForFunction((w) => new RegExp(w).test(document.getElementById('status').textContent), want, { timeout: 15000 })
        .catch(() => {})
      const toldMs = performance.now()
      return [await page.evaluate(() => document.getElementById('status').textContent), toldMs]
    },
    { overrides: new Map([[publishedPath(c.path), c.answer]]) },
  )
  // Told after the stall time and a half at most (twice it before).
  if (c.stallMs && toldMs - stallAsked > c.stallMs * 1.5) {
    console.error(`${c.name}: told ${Math.round(toldMs - stallAsked)} ms after it was asked for (stalled after ${c.stallMs} ms)`)
    failures++
  } else if (c.want.test(status)) {
    console.log(`${c.name}: "${status}"${c.stallMs ? ` (told ${Math.round(toldMs - stallAsked)} ms after it was asked for)` : ''}`)
  } else {
    console.error(`${c.name}: the status line says "${status}"`)
    failures++
  }
}
assert.equal(failures, 0)
