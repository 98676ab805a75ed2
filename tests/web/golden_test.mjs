// The virtual host compiled for the browser, run in Chromium, gives the
// native golden runs line for line: frame hashes, part marks, console, exit
// code, the soundtrack and module files (the browser build renders the
// modules with the desktop's libxmp, compiled for it).
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { sourceDir, webDir, withPage } from './support.mjs'

const runs = await withPage(path.join(webDir, 'golden'), async (page, url) => {
  await page.goto(url)
  await page.waitForFunction(() => window.golden.exitCode !== null, null, { timeout: 120000 })
  return page.evaluate(() => window.golden)
})
assert.equal(runs.exitCode, 0)

const got = new Map()
let current = null
for (const line of runs.lines) {
  if (line.startsWith('== ')) {
    current = line.slice(3)
    got.set(current, [])
  } else {
    got.get(current).push(line)
  }
}
assert.ok(got.has('end'), 'the runner did not finish')

let failures = 0
for (const name of ['music_on', 'music_off', 'missing_module']) {
  const want = readFileSync(path.join(sourceDir, 'tests/golden', `${name}.txt`), 'utf8')
    .split('\n')
    .filter((l) => l)
  const lines = got.get(name) || []
  const n = Math.max(want.length, lines.length)
  let differ = 0
  for (let i = 0; i < n; ++i) {
    if (want[i] === lines[i]) continue
    if (differ++ < 5) console.error(`${name}: line ${i + 1}: expected "${want[i]}", got "${lines[i]}"`)
  }
  if (differ) {
    console.error(`${name}: ${differ} of ${n} lines differ`)
    failures++
  } else {
    console.log(`${name}: all ${n} lines as in tests/golden/${name}.txt`)
  }
}
process.exit(failures ? 1 : 0)
