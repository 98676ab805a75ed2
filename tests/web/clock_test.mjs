// The page's clocks in real time (Chromium): the display follows the show
// whatever meets the sound's start. A skip made between the worklet placing
// the first sound and the page hearing where (as a hidden tab's catching up
// can) must not hold the display back by the skip: the picture stays with
// the display's clock, and the lead stays within its second.
import assert from 'node:assert/strict'
import path from 'node:path'
import { webDir, withPage } from './support.mjs'

const kFramesPerSecond = 70.086
const kSkipSeconds = 12

await withPage(path.join(webDir, 'site'), async (page, url) => {
  await page.goto(`${url}?test`)
  await page.waitForFunction(() => window.preview && window.preview.questionMs !== null, null, { timeout: 60000 })
  await page.evaluate((s) => window.preview.skipAheadAtAnchor(s), kSkipSeconds)
  await page.keyboard.press('y')
  await page.waitForFunction(() => window.preview.skippedAtAnchor, null, { timeout: 30000 })
  const seen = () => {
    const p = window.preview
    return { display: p.showSeconds(), behind: p.showSeconds() * 70.086 - p.shownFrame, leadMs: p.music.leadMs }
  }
  // A picture that follows the display, two seconds past the skip.
  const settled = await page
    .waitForFunction(
      ({ skip, fps }) => {
        const p = window.preview
        return p.showSeconds() > skip + 2 && Math.abs(p.showSeconds() * fps - p.shownFrame) < 10
      },
      { skip: kSkipSeconds, fps: kFramesPerSecond },
      { timeout: 20000 },
    )
    .then(() => true, () => false)
  const at = await page.evaluate(seen)
  console.log(`after a skip at the sound's start: ${JSON.stringify(at)}`)
  assert.ok(settled, `the picture does not follow the display after the skip: ${JSON.stringify(at)}`)
  assert.ok(at.leadMs <= 1000, `the lead is ${at.leadMs} ms`)
})
