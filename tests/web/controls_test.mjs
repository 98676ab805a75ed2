// The viewer's controls on the page, in the engine PREVIEW_ENGINE names
// (Chromium by default; ctest runs it in firefox-esr and WebKitGTK too):
// - ?start=credits (on the scripted clock) shows the credits' first frame
//   first, and from there the frames the golden run has; a start that is no
//   part or time is told, and the show plays from its start;
// - in real time: P holds the picture, the display's clock and the worklet's
//   place in the soundtrack, and P again goes on; M silences what the worklet
//   puts out and M again brings it back; F12 downloads the frame on show as
//   a 320x200 PNG and the screen's crisp 4:3 one; Page Down lands on the next
//   part's first frame, Page Up on the one before's (a new run). Through all of it the worklet played the capture
//   tool's soundtrack sample for sample (nothing skipped at the pause or
//   changed by the mute), but for what the jump passed over.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { buildDir, sourceDir, webDir, withPage } from './support.mjs'

const kRate = 8000
const kSite = path.join(webDir, 'site')
const golden = readFileSync(path.join(sourceDir, 'tests/golden/music_on.txt'), 'utf8').split('\n')
const goldenPart = (name) => Number(golden.find((l) => l.startsWith(`part ${name} `)).split(' ')[2])
const goldenFrames = new Map(
  golden.filter((l) => l.startsWith('frame ')).map((l) => [Number(l.split(' ')[1]), l]),
)
const kCredits = goldenPart('burning_credits')

// ---- ?start= ----------------------------------------------------------------
{
  // The golden run's keys, Escape brought forward: it ends the credits.
  const escMs = 140000
  const got = await withPage(kSite, async (page, url) => {
    await page.goto(`${url}?run=y@0,esc@${escMs}&start=credits`)
    await page.waitForFunction(() => window.preview && window.preview.phase === 'ended', null, {
      timeout: 240000,
      polling: 500,
    })
    return page.evaluate(() => ({ frames: window.preview.record.frames, exitCode: window.preview.exitCode }))
  })
  assert.equal(got.exitCode, 0)
  const lastFrame = Math.floor((escMs * 70086) / 1e6) - 1
  const numbered = got.frames.map((l) => [Number(l.split(' ')[1]), l])
  assert.equal(numbered[0][0], kCredits, `the first frame shown is not the credits' first (${kCredits})`)
  let compared = 0
  for (const [n, line] of numbered) {
    if (n > lastFrame || !goldenFrames.has(n)) continue
    assert.equal(line, goldenFrames.get(n), `frame ${n} after ?start=credits`)
    ++compared
  }
  assert.ok(compared > 40, `only ${compared} frames compared`)
  console.log(`?start=credits: frame ${numbered[0][0]} first, ${compared} frames as the golden run has them`)

  const refused = await withPage(kSite, async (page, url) => {
    await page.goto(`${url}?start=fire2`)
    await page.waitForFunction(() => window.preview && window.preview.questionMs !== null, null, { timeout: 60000 })
    return page.evaluate(() => ({ status: document.getElementById('status').textContent, rows: window.preview.textRows }))
  })
  assert.match(refused.status, /fire2/, 'a bad start point is not told')
  assert.equal(refused.rows[0], 'DO YOU WANNA HEAR SB-MUSIC (Y/N) ?')
}

// ---- In real time ------------------------------------------------------------
function timeOfDay(hundredths) {
  const two = (n) => String(n).padStart(2, '0')
  const s = Math.floor(hundredths / 100)
  return `${two(Math.floor(s / 3600))}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}.${two(hundredths % 100)}`
}

// The capture tool's soundtrack for the page's keys, up to untilMs.
function nativeSound(run, untilMs) {
  const out = mkdtempSync(path.join(tmpdir(), 'preview-controls-'))
  try {
    const args = ['--answer', '', '--time-of-day', timeOfDay(run.tod), '--frames', '0', '--out', out]
    for (const k of run.keys) args.push('--key', `${(k.atNs / 1e9).toFixed(6)}:${String.fromCharCode(k.character)}`)
    args.push('--until', (untilMs / 1000).toFixed(3), '--audio', path.join(out, 'sound.wav'))
    execFileSync(path.join(buildDir, 'bin/preview-capture'), args, { cwd: path.join(buildDir, 'data'), stdio: 'ignore' })
    const wav = readFileSync(path.join(out, 'sound.wav'))
    let at = 12
    while (wav.toString('latin1', at, at + 4) !== 'data') at += 8 + wav.readUInt32LE(at + 4)
    return new Int16Array(wav.buffer.slice(wav.byteOffset + at + 8, wav.byteOffset + at + 8 + wav.readUInt32LE(at + 4)))
  } finally {
    rmSync(out, { recursive: true, force: true })
  }
}

// A jump's first frame on show ([frame, the display's clock in ms at the
// animation frame it went up on]): the part's first frame (or the next), or,
// where that animation frame came late (a loaded machine), the frame the
// display's clock had reached by then, no more than half a second on.
function checkLanding(what, frame, shown) {
  assert.ok(shown, `${what}: nothing shown after the landing on frame ${frame}`)
  const [n, atMs] = shown
  const due = Math.floor((atMs * 70.086) / 1000)
  assert.ok(
    n - frame <= 1 || (Math.abs(n - due) <= 1 && n - frame < 35),
    `${what} landed on frame ${n}, not ${frame} (the display's clock was at frame ${due})`,
  )
  console.log(`${what}: frame ${n} first after the landing on ${frame}, the display's clock at frame ${due}`)
}

const run = await withPage(kSite, async (page, url) => {
  await page.goto(`${url}?timeline=60`)
  await page.waitForFunction(() => window.preview && window.preview.questionMs !== null, null, { timeout: 60000 })
  await page.keyboard.press('y')
  await page.waitForFunction(() => window.preview.graphics && window.preview.shownFrame >= 300, null, { timeout: 30000 })
  const now = () =>
    page.evaluate(() => {
      const p = window.preview
      return { frame: p.shownFrame, show: p.showSeconds(), at: p.music.soundAt, audible: p.music.audibleSamples, played: p.music.playedSamples, reports: p.music.reports }
    })
  // Until the worklet has reported n more times (four times a second of the
  // audio clock, which runs on through a pause) and the page has had as many
  // animation frames.
  const reports = async (n) => {
    const from = (await now()).reports
    await page.waitForFunction((r) => window.preview.music.reports >= r, from + n, { timeout: 20000 })
    await page.evaluate((k) => new Promise((resolve) => {
      const step = () => (--k <= 0 ? resolve() : requestAnimationFrame(step))
      requestAnimationFrame(step)
    }), 2 * n)
  }

  // The pause.
  await page.keyboard.press('p')
  await page.waitForFunction(() => window.preview.controls.paused)
  await reports(2)
  const paused = await now()
  await reports(4)
  const still = await now()
  assert.deepEqual(
    [still.frame, still.show, still.at],
    [paused.frame, paused.show, paused.at],
    'the picture, the display clock or the worklet moved during the pause',
  )
  const mark = await page.evaluate(() => {
    const m = document.getElementById('viewer-mark')
    return m && !m.hidden ? m.textContent : null
  })
  assert.match(mark || '', /paused/i, 'no mark says the show is paused')

  // F12 while paused: the frame on show, as it is, as it was when the key
  // came (MiniBrowser's list of downloads then takes room from the page,
  // whose screen is drawn again smaller).
  await page.evaluate(() => {
    const pixels = (c) => ({ width: c.width, height: c.height, data: c.getContext('2d').getImageData(0, 0, c.width, c.height).data })
    window.onShow = { picture: pixels(window.preview.pictureCanvas), screen: pixels(document.getElementById('display')) }
  })
  const downloading = page.downloads(2)
  await page.keyboard.press('F12')
  const files = (await downloading).map((f) => ({ name: f.name, png: f.bytes.toString('base64') }))
  const pictures = await page.evaluate(async (files) => {
    const out = []
    for (const f of files) {
      const bytes = Uint8Array.from(atob(f.png), (c) => c.charCodeAt(0))
      const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), { colorSpaceConversion: 'none' })
      const canvas = new OffscreenCanvas(image.width, image.height)
      const context = canvas.getContext('2d', { willReadFrequently: true })
      context.drawImage(image, 0, 0)
      const got = context.getImageData(0, 0, image.width, image.height).data
      const want = image.width === 320 ? window.onShow.picture : window.onShow.screen
      let same = want.width === image.width && want.height === image.height
      for (let i = 0; same && i < want.data.length; ++i) same = got[i] === want.data[i]
      out.push({ name: f.name, signature: Array.from(bytes.subarray(0, 8)), width: image.width, height: image.height, same })
    }
    return out
  }, files)
  for (const p of pictures) {
    assert.deepEqual(p.signature, [137, 80, 78, 71, 13, 10, 26, 10], `${p.name} is not a PNG`)
    assert.ok(p.same, `${p.name} (${p.width}x${p.height}) is not the picture on show`)
    assert.match(p.name, /\.png$/)
  }
  pictures.sort((a, b) => a.width - b.width)
  assert.deepEqual(pictures.map((p) => p.width === 320 && p.height === 200), [true, false])
  assert.ok(Math.abs(pictures[1].width / pictures[1].height - 4 / 3) < 0.01, 'the second screenshot is not 4:3')

  await page.keyboard.press('p')
  await page.waitForFunction((n) => !window.preview.controls.paused && window.preview.shownFrame > n, paused.frame, {
    timeout: 20000,
  })

  // Mute and back.
  await page.keyboard.press('m')
  await page.waitForFunction(() => window.preview.controls.muted)
  await reports(2)
  const muted = await now()
  await reports(4)
  const stillMuted = await now()
  assert.ok(stillMuted.played > muted.played, 'the worklet stopped playing when muted')
  assert.equal(stillMuted.audible, muted.audible, 'the worklet put out sound while muted')
  await page.keyboard.press('m')
  await page.waitForFunction(() => !window.preview.controls.muted)
  await reports(4)
  assert.ok((await now()).audible > stillMuted.audible, 'unmuted, the worklet stays silent')
  await page.keyboard.press('-')
  await page.waitForFunction(() => window.preview.controls.volume === 90)
  await page.keyboard.press('+')
  await page.waitForFunction(() => window.preview.controls.volume === 100)

  // The next part: from the title words (half a minute) to the dot field.
  await page.waitForFunction(() => window.preview.parts.some((p) => p.name === 'title words'), null, { timeout: 30000 })
  const before = await page.evaluate(() => window.preview.parts.length)
  const jumpFromMs = await page.evaluate(() => window.preview.showSeconds() * 1000)
  await page.keyboard.press('PageDown')
  await page.waitForFunction((n) => window.preview.parts.length > n && !window.preview.controls.jumping, before, {
    timeout: 30000,
  })
  const landed = await page.evaluate(() => window.preview.parts.at(-1))
  await page.waitForFunction((n) => window.preview.shownFrame >= n + 140, landed.frame, { timeout: 30000 })
  const result = await page.evaluate(() => {
    const p = window.preview
    return { keys: p.keys, tod: p.timeOfDay, parts: p.parts, shown: p.timeline.shown, ticks: p.timeline.ticks, music: p.music, untilMs: p.showSeconds() * 1000 }
  })
  result.heard = await page.evaluate(() => window.preview.heard())

  // Back to the part before: a new run from the start, the question answered
  // as before and never shown, run ahead to the title words; then the show
  // goes on from there.
  const partsBefore = result.parts.length
  await page.keyboard.press('PageUp')
  await page.waitForFunction((n) => window.preview.parts.length >= n + 2 && !window.preview.controls.jumping, partsBefore, {
    timeout: 30000,
  })
  const back = await page.evaluate(() => ({ parts: window.preview.parts, graphics: window.preview.graphics, keys: window.preview.keys.length }))
  assert.deepEqual(back.parts.slice(partsBefore).map((p) => p.name), ['intro', 'title words'], 'Page Up did not go back')
  assert.ok(back.graphics && back.keys === 1, 'the question came back after Page Up')
  const again = back.parts.at(-1).frame
  await page.waitForFunction((n) => window.preview.shownFrame >= n + 70, again, { timeout: 30000 })
  const backShown = await page.evaluate((n) => {
    const t = window.preview.timeline
    const entry = t.shown.find(([f]) => f >= n)
    return entry && [entry[0], t.ticks[entry[1]]]
  }, again)
  checkLanding('Page Up', again, backShown)
  result.landed = landed
  result.jumpFromMs = jumpFromMs
  return result
})

// The jump: the first frame after the jump begun is the part's own.
const firstAfter = run.shown.find(([n]) => n >= run.landed.frame)
assert.equal(run.landed.name, 'dot field')
checkLanding('Page Down', run.landed.frame, firstAfter && [firstAfter[0], run.ticks[firstAfter[1]]])
assert.deepEqual(run.keys.map((k) => String.fromCharCode(k.character)), ['y'], 'the viewer keys reached the program')

// The soundtrack: every sample from the first module's start to the jump,
// and from a second after the landing on, played once and as natively.
const native = nativeSound(run, run.untilMs)
const heard = new Int16Array(new Uint8Array(Buffer.from(run.heard.heard, 'base64')).buffer)
const state = Buffer.from(run.heard.heardState, 'base64')
const first = Math.ceil((run.keys[0].atNs / 1e9) * kRate)
const landedAt = Math.floor(((run.landed.frame + 1) / 70.086) * kRate)
const stretches = [
  [first, Math.floor((run.jumpFromMs / 1000) * kRate)],
  [landedAt + kRate, Math.floor((run.untilMs / 1000) * kRate) - kRate / 2],
]
for (const [from, to] of stretches) {
  let wrong = 0
  for (let s = from; s < to; ++s) {
    if (state[s] === 1 && heard[s] === native[s]) continue
    if (wrong++ === 0) console.error(`sample ${s}: state ${state[s]}, ${heard[s]} where natively ${native[s]}`)
  }
  assert.equal(wrong, 0, `${wrong} samples of ${from}..${to} not played as natively`)
  console.log(`samples ${from}..${to}: played once each, as natively`)
}
console.log(`controls: ${JSON.stringify(run.music)}; landed at ${JSON.stringify(run.landed)}`)
