// The real-time page in Chromium: the question in the PC's text screen, Y,
// pictures on the canvas that are the capture tool's frames of that moment
// (given the same keys at the same times; the frame before or after is
// allowed), Escape during the credits ending with the end screen in the page,
// and the soundtrack playing on time in a running audio context. The page is sent ahead
// twice (as after a hidden tab) so that a few seconds of show reach the
// credits.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { buildDir, webDir, withPage } from './support.mjs'

const kCreditsFrame = 9359 // where the golden runs mark the credits' start
const kFramesPerSecond = 70.086

function timeOfDay(hundredths) {
  const two = (n) => String(n).padStart(2, '0')
  const s = Math.floor(hundredths / 100)
  return `${two(Math.floor(s / 3600))}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}.${two(hundredths % 100)}`
}

function keyName(k) {
  if (k.scan === 1) return 'esc'
  return String.fromCharCode(k.character)
}

await withPage(path.join(webDir, 'site'), async (page, url) => {
  await page.goto(`${url}?test`)
  await page.waitForFunction(() => window.preview.questionMs !== null)
  const question = await page.evaluate(() => window.preview.textRows[0])
  assert.equal(question, 'DO YOU WANNA HEAR SB-MUSIC (Y/N) ?')

  await page.keyboard.press('y')
  await page.waitForFunction(() => window.preview.graphics)
  // The static opening, skipped.
  await page.evaluate(() => window.preview.skipAhead(6.5))

  const snapshot = () =>
    page.evaluate(() => {
      const p = window.preview
      const data = p.pictureCanvas.getContext('2d').getImageData(0, 0, 320, 200).data
      window.snapshots = window.snapshots || []
      window.snapshots.push(new Uint8ClampedArray(data))
      // What is on the screen: the picture sharp-scaled to the 4:3 box's
      // device pixels. The screen pixel at each picture pixel's centre is
      // that picture pixel unmixed (each covers more than two screen pixels).
      const display = document.getElementById('display')
      const box = document.getElementById('screen')
      const w = display.width
      const h = display.height
      const shown = display.getContext('2d').getImageData(0, 0, w, h).data
      let wrong = 0
      for (let y = 0; y < 200; ++y) {
        for (let x = 0; x < 320; ++x) {
          const at = (Math.floor(((y + 0.5) * h) / 200) * w + Math.floor(((x + 0.5) * w) / 320)) * 4
          for (let c = 0; c < 4; ++c) if (shown[at + c] !== data[(y * 320 + x) * 4 + c]) ++wrong
        }
      }
      const ratio = window.devicePixelRatio || 1
      const screen = { w, h, boxW: Math.round(box.clientWidth * ratio), boxH: Math.round(box.clientHeight * ratio), wrong }
      return { frame: p.shownFrame, screen }
    })
  const frames = []
  for (const at of [540, 640, 760]) {
    await page.waitForFunction((n) => window.preview.shownFrame >= n, at, { timeout: 20000 })
    const { frame, screen } = await snapshot()
    frames.push(frame)
    assert.ok(
      screen.w === screen.boxW && screen.h === screen.boxH && Math.abs(screen.w / screen.h - 4 / 3) < 0.01,
      `the screen at frame ${frame} is not the picture at 4:3 one to one: ${JSON.stringify(screen)}`,
    )
    assert.equal(screen.wrong, 0, `the screen at frame ${frame} is not the picture scaled`)
  }
  // A hidden (here: frozen) tab gets no animation frames: the show waits,
  // then goes on in time with the clock instead of falling behind it.
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('Page.setWebLifecycleState', { state: 'frozen' })
  await new Promise((r) => setTimeout(r, 1500))
  await cdp.send('Page.setWebLifecycleState', { state: 'active' })
  const behind = await page.evaluate(
    () =>
      new Promise((resolve) =>
        requestAnimationFrame(() =>
          requestAnimationFrame(() => resolve(window.preview.showSeconds() * 70.086 - window.preview.shownFrame)),
        ),
      ),
  )
  assert.ok(behind >= 0 && behind < 10, `after the frozen tab the show is ${behind.toFixed(1)} frames behind its clock`)

  await page.evaluate(
    (credits) => window.preview.skipAhead(credits / 70.086 + 1 - window.preview.showSeconds()),
    kCreditsFrame,
  )
  await page.waitForFunction((n) => window.preview.shownFrame >= n, kCreditsFrame + 100, { timeout: 20000 })
  frames.push((await snapshot()).frame)

  await page.keyboard.press('Escape')
  await page.waitForFunction(() => window.preview.phase === 'ended', null, { timeout: 20000 })
  const end = await page.evaluate(() => {
    const p = window.preview
    return { exitCode: p.exitCode, graphics: p.graphics, rows: p.textRows, keys: p.keys, tod: p.timeOfDay, music: p.music }
  })
  assert.equal(end.exitCode, 0)
  assert.equal(end.graphics, false, 'the end screen is in text mode')
  assert.ok(
    end.rows.some((r) => r.includes('thanks you for watching the preview of VORKANT')),
    `no end screen in the page:\n${end.rows.join('\n')}`,
  )
  assert.deepEqual(
    end.keys.map(keyName),
    ['y', 'esc'],
    'the keys the program took',
  )
  assert.ok(end.music.contextRan, 'the audio context never ran')
  // Seconds of it on time (what the skips jumped over is late, and silent).
  assert.ok(end.music.starts >= 2 && end.music.playedSamples > 3 * 8000, `the music did not play: ${JSON.stringify(end.music)}`)
  assert.deepEqual(end.music.errors, [])
  assert.deepEqual(end.music.failures, [])
  console.log(`music: ${JSON.stringify(end.music)}`)

  // The same run on the capture tool: the page's keys at their times.
  const out = mkdtempSync(path.join(tmpdir(), 'preview-web-'))
  try {
    const args = ['--answer', '', '--time-of-day', timeOfDay(end.tod)]
    for (const k of end.keys) args.push('--key', `${(k.atNs / 1e9).toFixed(6)}:${keyName(k)}`)
    const wanted = frames.flatMap((f) => [f - 1, f, f + 1])
    args.push('--frames', wanted.join(','), '--out', out)
    args.push('--until', ((Math.max(...wanted) + 3) / kFramesPerSecond).toFixed(3))
    execFileSync(path.join(buildDir, 'bin/preview-capture'), args, { cwd: path.join(buildDir, 'data'), stdio: 'ignore' })

    for (const [i, f] of frames.entries()) {
      const candidates = [f, f - 1, f + 1].map((n) => ({
        n,
        png: readFileSync(path.join(out, `frame-${String(n).padStart(6, '0')}.png`)).toString('base64'),
      }))
      const match = await page.evaluate(
        async ({ i, candidates }) => {
          const snap = window.snapshots[i]
          const canvas = new OffscreenCanvas(320, 200)
          const context = canvas.getContext('2d', { willReadFrequently: true })
          for (const c of candidates) {
            const blob = await (await fetch(`data:image/png;base64,${c.png}`)).blob()
            context.drawImage(await createImageBitmap(blob, { colorSpaceConversion: 'none' }), 0, 0)
            const want = context.getImageData(0, 0, 320, 200).data
            let same = true
            for (let p = 0; p < want.length && same; ++p) same = want[p] === snap[p]
            if (same) return c.n
          }
          return null
        },
        { i, candidates },
      )
      assert.notEqual(match, null, `the canvas at frame ${f} is none of the capture tool's frames ${f - 1}..${f + 1}`)
      console.log(`canvas at frame ${f}: the capture tool's frame ${match}`)
    }
  } finally {
    rmSync(out, { recursive: true, force: true })
  }
})
