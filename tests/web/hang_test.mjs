// A server that fails the page: every way ends in a line on the status line
// that says what went wrong, never "Loading…" for ever, nor a missing file
// for what is a server's fault; a program sent without its type still runs.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { publishedPath, webDir, withPage } from './support.mjs'

const stall = (req, res) => {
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

const cases = [
  { name: 'a program without its type', path: '/preview.wasm', answer: untyped, want: /^Y: with music, N: without/ },
  { name: 'a data file answered 500', path: '/data/preview1.sfx', answer: fail, want: /data\/preview1\.sfx: the server answered 500 Internal Server Error/ },
  { name: 'a data file that stalls', path: '/data/preview.gfx', answer: stall, want: /data\/preview\.gfx: the download stopped/ },
  { name: 'a program cut off', path: '/preview.wasm', answer: cut, want: /preview\.wasm: the download was cut off after \d+ bytes/ },
  { name: "the page's script answered 500", path: '/page.js', answer: fail, want: /could not load its script page\.js/ },
  { name: 'no sound player', path: '/music_worklet.js', answer: null, key: 'y', want: /The music cannot be played: the sound player did not load/ },
]

let failures = 0
for (const c of cases) {
  const status = await withPage(
    path.join(webDir, 'site'),
    async (page, url) => {
      await page.goto(`${url}?stall=1500`)
      if (c.key) {
        await page.waitForFunction(() => window.preview.questionMs !== null)
        await page.keyboard.press(c.key)
      }
      const want = c.want.source
      await page
        .waitForFunction((w) => new RegExp(w).test(document.getElementById('status').textContent), want, { timeout: 15000 })
        .catch(() => {})
      return page.evaluate(() => document.getElementById('status').textContent)
    },
    { overrides: new Map([[publishedPath(c.path), c.answer]]) },
  )
  if (c.want.test(status)) {
    console.log(`${c.name}: "${status}"`)
  } else {
    console.error(`${c.name}: the status line says "${status}"`)
    failures++
  }
}
assert.equal(failures, 0)
