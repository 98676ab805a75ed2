// The real-time page in the engine PREVIEW_ENGINE names (run for firefox-esr
// and WebKitGTK; Chromium has web.page): the question, Y, the picture moving
// with the show's clock for a few seconds of real time, the sound on time or
// a word on the status line saying why not, Escape during the credits, the
// end screen and exit code 0. Prints the retrace waits' lateness.
import assert from 'node:assert/strict'
import path from 'node:path'
import { engine, webDir, withPage } from './support.mjs'

const kCreditsFrame = 9359

await withPage(path.join(webDir, 'site'), async (page, url) => {
  await page.goto(`${url}?test`)
  await page.waitForFunction(() => window.preview && window.preview.questionMs !== null, null, { timeout: 60000 })
  assert.equal(await page.evaluate(() => window.preview.textRows[0]), 'DO YOU WANNA HEAR SB-MUSIC (Y/N) ?')
  await page.keyboard.press('y')
  await page.waitForFunction(() => window.preview.graphics, null, { timeout: 30000 })
  // Into the moving pictures, then some seconds as a person sees them.
  await page.evaluate(() => window.preview.skipAhead(12))
  await new Promise((r) => setTimeout(r, 1000))
  await page.evaluate(() => {
    window.preview.lateness = { count: 0, sumMs: 0, maxMs: 0 }
  })
  await new Promise((r) => setTimeout(r, 5000))
  const seen = await page.evaluate(() => {
    const p = window.preview
    return {
      behind: p.showSeconds() * 70.086 - p.shownFrame,
      lateness: p.lateness,
      music: p.music,
      status: document.getElementById('status').textContent,
    }
  })
  assert.ok(Math.abs(seen.behind) < 10, `the picture is ${seen.behind.toFixed(1)} frames off the show's clock`)
  const l = seen.lateness
  console.log(
    `${engine}: retrace waits ${l.count}, late ${(l.sumMs / Math.max(1, l.count)).toFixed(1)} ms on average, ${l.maxMs.toFixed(1)} ms at most`,
  )
  console.log(`${engine}: sound ${JSON.stringify(seen.music)}`)
  if (seen.music.contextRan && seen.music.errors.length === 0) {
    assert.ok(seen.music.playedSamples > 2 * 8000, `the sound did not play: ${JSON.stringify(seen.music)}`)
  } else {
    // No sound here (a headless browser without an output): the person is told.
    assert.match(seen.status, /music/, `no word of the missing sound: "${seen.status}"`)
  }

  await page.evaluate((f) => window.preview.skipAhead(f / 70.086 + 1 - window.preview.showSeconds()), kCreditsFrame)
  await page.waitForFunction((n) => window.preview.shownFrame >= n, kCreditsFrame + 50, { timeout: 30000 })
  await page.keyboard.press('Escape')
  await page.waitForFunction(() => window.preview.phase === 'ended', null, { timeout: 30000 })
  const end = await page.evaluate(() => ({
    exitCode: window.preview.exitCode,
    rows: window.preview.textRows,
    keys: window.preview.keys.map((k) => k.scan),
  }))
  assert.equal(end.exitCode, 0)
  assert.ok(end.rows.some((r) => r.includes('thanks you for watching the preview of VORKANT')), 'no end screen')
  assert.deepEqual(end.keys, [21, 1], 'the keys the program took (Y, Escape)')
  console.log(`${engine}: the show ran to the end screen, exit code 0`)
})
