// Bad data on the server: the page shows the program's own message and exit
// code, the same as the native program prints for the same data set.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, unlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { buildDir, publishedPath, webDir, withPage } from './support.mjs'

const data = path.join(buildDir, 'data')
const cases = [
  { name: 'a missing module', file: 'preview2.sfx', bytes: null, exitCode: 18 },
  { name: 'a picture file of the wrong size', file: 'preview.gfx', bytes: readFileSync(path.join(data, 'preview.gfx')).subarray(0, 1000), exitCode: 4 },
]

// What the native program says for the data set with that change.
function nativeConsole(c) {
  const dir = mkdtempSync(path.join(tmpdir(), 'preview-web-bad-'))
  try {
    for (const f of readdirSync(data)) copyFileSync(path.join(data, f), path.join(dir, f))
    if (c.bytes === null) unlinkSync(path.join(dir, c.file))
    else writeFileSync(path.join(dir, c.file), c.bytes)
    let stdout = ''
    let status = 0
    try {
      stdout = execFileSync(path.join(buildDir, 'bin/preview-capture'), ['--answer', 'y', '--until', '2'], { cwd: dir, encoding: 'utf8' })
    } catch (e) {
      stdout = e.stdout
      status = e.status
    }
    return { status, lines: stdout.split(/\r?\n/).map((l) => l.trimEnd()).filter(Boolean) }
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
}

let failures = 0
for (const c of cases) {
  const native = nativeConsole(c)
  assert.equal(native.status, c.exitCode, `the native program's exit code for ${c.name}`)
  const overrides = new Map([[publishedPath(`/data/${c.file}`), c.bytes]])
  const shown = await withPage(
    path.join(webDir, 'site'),
    async (page, url) => {
      await page.goto(url)
      await page.waitForFunction(() => window.preview.phase === 'ended', null, { timeout: 20000 })
      return page.evaluate(() => ({
        exitCode: window.preview.exitCode,
        graphics: window.preview.graphics,
        lines: window.preview.textRows.filter(Boolean),
        status: document.getElementById('status').textContent,
      }))
    },
    { overrides },
  )
  try {
    assert.equal(shown.exitCode, c.exitCode)
    assert.equal(shown.graphics, false)
    assert.deepEqual(shown.lines, native.lines)
    assert.ok(shown.status.includes(`exit code ${c.exitCode}`), shown.status)
    console.log(`${c.name}: "${shown.lines.join(' / ')}", exit code ${shown.exitCode}`)
  } catch (e) {
    console.error(`${c.name}: ${e.message}`)
    failures++
  }
}
process.exit(failures ? 1 : 0)
