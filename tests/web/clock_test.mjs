// The page's clocks in real time (Chromium):
// - a skip made between the worklet placing the first sound and the page
//   hearing where (as a hidden tab's catching up can) does not hold the
//   display back by the skip: the picture stays with the display's clock,
//   and the lead within its second;
// - a hidden tab (no animation frames) plays on: its clocks move and the
//   music is heard, and shown again the picture is with the display.
import assert from 'node:assert/strict'
import path from 'node:path'
import { webDir, withPage } from './support.mjs'

const kFramesPerSecond = 70.086
const kSkipSeconds = 12
const kHiddenSeconds = 4

await withPage(path.join(webDir, 'site'), async (page, url) => {
  const seen = () =>
    page.evaluate(() => {
      const p = window.preview
      const { leadMs, playedSamples, lateSamples, contextRate } = p.music
      return { display: p.showSeconds(), behind: p.showSeconds() * 70.086 - p.shownFrame, leadMs, playedSamples, lateSamples, contextRate }
    })
  // Whether the picture is with the display once that is past fromSeconds
  // (the engine has 20 s to get there).
  const followsFrom = (fromSeconds) =>
    page
      .waitForFunction(
        ({ from, fps }) => {
          const p = window.preview
          return p.showSeconds() > from && Math.abs(p.showSeconds() * fps - p.shownFrame) < 10
        },
        { from: fromSeconds, fps: kFramesPerSecond },
        { timeout: 20000 },
      )
      .then(
        () => true,
        () => false,
      )

  await page.goto(`${url}?test`)
  await page.waitForFunction(() => window.preview && window.preview.questionMs !== null, null, { timeout: 60000 })
  await page.evaluate((s) => window.preview.skipAheadAtAnchor(s), kSkipSeconds)
  await page.keyboard.press('y')
  await page.waitForFunction(() => window.preview.skippedAtAnchor, null, { timeout: 30000 })
  const settled = await followsFrom(kSkipSeconds + 2)
  const skipped = await seen()
  console.log(`after a skip at the sound's start: ${JSON.stringify(skipped)}`)
  assert.ok(settled, `the picture does not follow the display after the skip: ${JSON.stringify(skipped)}`)
  assert.ok(skipped.leadMs <= 1000, `the lead is ${skipped.leadMs} ms`)

  await page.evaluate(() => window.preview.hide(true))
  const moved = await page
    .waitForFunction((d) => window.preview.showSeconds() > d, skipped.display + kHiddenSeconds, { timeout: 20000 })
    .then(
      () => true,
      () => false,
    )
  const hidden = await seen()
  const heardSeconds = (hidden.playedSamples - skipped.playedSamples) / hidden.contextRate
  console.log(`hidden: ${JSON.stringify(hidden)}, ${heardSeconds.toFixed(2)} s of music played`)
  assert.ok(moved, `the hidden page's clock stood still: ${JSON.stringify(hidden)}`)
  // All but the last report's quarter of a second.
  assert.ok(heardSeconds > kHiddenSeconds - 0.5, `the hidden page played ${heardSeconds.toFixed(2)} s of music`)
  assert.ok(hidden.lateSamples === skipped.lateSamples, `sound came late while hidden: ${JSON.stringify(hidden)}`)
  await page.evaluate(() => window.preview.hide(false))
  assert.ok(await followsFrom(hidden.display + 1), `shown again, the picture does not follow: ${JSON.stringify(await seen())}`)
})
