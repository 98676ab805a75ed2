// The page in real time, in the engine PREVIEW_ENGINE names, against the
// capture tool given the same keys at the same times:
// - with music, the soundtrack as the AudioWorklet played it (kept on the
//   audio thread) equals the native soundtrack in every half-second from the
//   first sample of the first module on, for the intro, the title words and
//   the start of the dot field, and the program hands over each piece of
//   it before the show's clock passes it;
// - with and without music, every part's first picture goes up at the first
//   animation frame whose display clock (the audio clock with music, the
//   animation clock without) reaches the picture's native time, and every
//   frame a display refreshing at those animation frames would show is shown.
// PREVIEW_REALTIME_SECONDS sets how long the run with music plays (40 s).
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { buildDir, engine, webDir, withPage } from './support.mjs'

const kRate = 8000
const kFramesPerKiloSecond = 70086
const kMusicSeconds = Number(process.env.PREVIEW_REALTIME_SECONDS) || 40
const kQuietSeconds = 10 // without music: the intro and the title words' first picture
// How far past a part's mark its first picture may come (the title words fade in).
const kFirstPictureFrames = 200

// Frame n is whole, and on show, from retrace n + 1 on (ms since the start).
const frameDueMs = (n) => Math.floor(((n + 1) * 1e12) / kFramesPerKiloSecond) / 1e6

function timeOfDay(hundredths) {
  const two = (n) => String(n).padStart(2, '0')
  const s = Math.floor(hundredths / 100)
  return `${two(Math.floor(s / 3600))}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}.${two(hundredths % 100)}`
}

// One real-time run: the answer, then the show until its clock reaches
// seconds past the answer; what the page kept.
async function playRun(answer, seconds) {
  return withPage(path.join(webDir, 'site'), async (page, url) => {
    await page.goto(`${url}?timeline=${seconds + 5}`)
    await page.waitForFunction(() => window.preview && window.preview.questionMs !== null, null, { timeout: 60000 })
    await page.keyboard.press(answer)
    await page.waitForFunction(() => window.preview.keys.length > 0, null, { timeout: 30000 })
    const keyMs = await page.evaluate(() => window.preview.keys[0].atNs / 1e6)
    await page.waitForFunction((ms) => window.preview.showSeconds() * 1000 >= ms, keyMs + seconds * 1000, {
      timeout: (seconds + 60) * 1000,
    })
    const run = await page.evaluate(() => {
      const p = window.preview
      return { keys: p.keys, tod: p.timeOfDay, parts: p.parts, timeline: p.timeline, music: p.music }
    })
    run.heard = answer === 'y' ? await page.evaluate(() => window.preview.heard()) : null
    return run
  })
}

// The capture tool's run with the page's keys: its soundtrack and the frames asked for.
function nativeRun(run, untilMs, frames, out) {
  const keyName = (k) => (k.scan === 1 ? 'esc' : String.fromCharCode(k.character))
  const args = ['--answer', '', '--time-of-day', timeOfDay(run.tod)]
  for (const k of run.keys) args.push('--key', `${(k.atNs / 1e9).toFixed(6)}:${keyName(k)}`)
  args.push('--until', (untilMs / 1000).toFixed(3), '--audio', path.join(out, 'sound.wav'))
  args.push('--frames', frames.join(','), '--out', out)
  execFileSync(path.join(buildDir, 'bin/preview-capture'), args, { cwd: path.join(buildDir, 'data'), stdio: 'ignore' })
  const wav = readFileSync(path.join(out, 'sound.wav'))
  let at = 12
  while (wav.toString('latin1', at, at + 4) !== 'data') at += 8 + wav.readUInt32LE(at + 4)
  const size = wav.readUInt32LE(at + 4)
  const sound = new Int16Array(wav.buffer.slice(wav.byteOffset + at + 8, wav.byteOffset + at + 8 + size))
  const png = (n) => readFileSync(path.join(out, `frame-${String(n).padStart(6, '0')}.png`))
  return { sound, png }
}

// The parts begun within the run, each with its first picture: the first
// frame from its mark on that differs from the one before the mark.
// Those whose first picture the page's run did not reach are left out.
function firstPictures(run, untilMs) {
  const out = mkdtempSync(path.join(tmpdir(), 'preview-realtime-'))
  try {
    const parts = run.parts.filter((p) => frameDueMs(p.frame) < untilMs)
    const frames = parts.map((p) => `${p.frame - 1}-${p.frame + kFirstPictureFrames}`)
    const last = Math.max(...parts.map((p) => frameDueMs(p.frame + kFirstPictureFrames + 2)))
    const native = nativeRun(run, Math.max(untilMs, last), frames, out)
    const found = parts.map((p) => {
      const before = native.png(p.frame - 1)
      let n = p.frame
      while (n < p.frame + kFirstPictureFrames && native.png(n).equals(before)) ++n
      assert.ok(n < p.frame + kFirstPictureFrames, `no picture within ${kFirstPictureFrames} frames of part ${p.name}`)
      return { name: p.name, first: n }
    })
    return { native, parts: found.filter((p) => frameDueMs(p.first) < untilMs - 100) }
  } finally {
    rmSync(out, { recursive: true, force: true })
  }
}

// Each part's first picture at the first animation frame at or after its
// time, and no frame unseen that one of the animation frames should show.
function checkPictures(label, run, parts) {
  const { ticks, shown } = run.timeline
  const problems = []
  for (const part of parts) {
    const due = frameDueMs(part.first)
    const up = shown.find(([n]) => n >= part.first)
    if (!up) {
      problems.push(`${label}: ${part.name}'s first picture (frame ${part.first}) never went up`)
      continue
    }
    const [n, k] = up
    // The animation frames it should have gone up at, and did.
    let want = ticks.findIndex((d) => d >= due)
    const late = k - want
    console.log(
      `${engine} ${label}: ${part.name}: frame ${part.first} due at ${due.toFixed(1)} ms, frame ${n} up at ` +
        `${ticks[k].toFixed(1)} ms (${late} animation frames late)`,
    )
    if (late !== 0) problems.push(`${label}: ${part.name}'s first picture is ${late} animation frames off`)
  }
  // From the first picture on: the frame on show at each animation frame.
  const ever = new Set(shown.map(([n]) => n))
  const from = shown.find(([n]) => n >= parts[0].first)[1]
  const unseen = []
  for (let k = from; k < ticks.length; ++k) {
    const ideal = Math.floor((ticks[k] * kFramesPerKiloSecond) / 1e6) - 1
    if (frameDueMs(ideal + 1) <= ticks[k]) continue // rounding: the next one is due
    if (!ever.has(ideal)) unseen.push(ideal)
  }
  console.log(`${engine} ${label}: ${ticks.length - from} animation frames, ${unseen.length} frames never shown`)
  if (unseen.length)
    problems.push(`${label}: frames due at an animation frame never shown: ${unseen.slice(0, 12).join(', ')}`)
  return problems
}

const problems = []
// With music: the soundtrack, and the pictures against the audio clock.
const withMusic = await playRun('y', kMusicSeconds)
console.log(`${engine} music: ${JSON.stringify(withMusic.music)}`)
assert.ok(withMusic.music.contextRan && withMusic.heard, `the sound did not play: ${JSON.stringify(withMusic.music)}`)
const keyMs = withMusic.keys[0].atNs / 1e6
const untilMs = keyMs + kMusicSeconds * 1000
const { native, parts } = firstPictures(withMusic, untilMs)
problems.push(...checkPictures('with music', withMusic, parts))

const heard = new Int16Array(new Uint8Array(Buffer.from(withMusic.heard.heard, 'base64')).buffer)
const state = Buffer.from(withMusic.heard.heardState, 'base64')
// Half-seconds from the first sample of the first module on.
const first = Math.floor((keyMs * kRate) / 1000)
const windows = Math.floor((untilMs / 1000 - first / kRate) * 2)
const wrong = []
let gaps = 0
for (let w = 0; w < windows; ++w) {
  let same = true
  for (let s = first + (w * kRate) / 2; s < first + ((w + 1) * kRate) / 2; ++s) {
    if (state[s] === 2) ++gaps
    if (state[s] === 1 && heard[s] === native.sound[s]) continue
    if (same) {
      let n = 1
      while (state[s + n] === state[s] && (state[s] !== 1 || heard[s + n] !== native.sound[s + n])) ++n
      const how = ['not played', 'not the native one', 'not there in time'][state[s]]
      console.log(`${engine} music: ${n} samples from ${s - first} after the answer on: ${how}`)
    }
    same = false
  }
  if (!same) wrong.push((w / 2).toFixed(1))
}
console.log(
  `${engine} music: ${windows - wrong.length} of ${windows} half-seconds the native soundtrack, ` +
    `${gaps} samples had not arrived in time`,
)
if (wrong.length) problems.push(`with music: the half-seconds from ${wrong.join(', ')} s (after the answer) differ`)

// Each piece of sound reaches the player before the show's clock passes it:
// the program hands over a sleep's sound as the sleep begins (nothing it does
// can change it), not as it ends. A sleep's sound a sleep late is still heard
// while the lead covers the sleep, so the half-seconds above do not show it.
// A piece handed over while the program runs behind the clock (catching up,
// on a machine that stalled it) ends behind it: at most one in ten.
const pieces = withMusic.timeline.sound.filter(([from]) => from >= first && from < first + windows * (kRate / 2))
const behind = pieces.filter(([from, count, clockMs]) => ((from + count) * 1000) / kRate <= clockMs)
const lateMs = pieces.map(([from, , clockMs]) => clockMs - (from * 1000) / kRate).sort((a, b) => a - b)
console.log(
  `${engine} music: ${pieces.length - behind.length} of ${pieces.length} pieces of sound handed over before the ` +
    `show's clock passed them, their first sample ${lateMs[lateMs.length >> 1].toFixed(1)} ms behind it (median)`,
)
if (!pieces.length || behind.length * 10 > pieces.length)
  problems.push(`with music: ${behind.length} of ${pieces.length} pieces of sound handed over after the show's clock passed them`)

// Without music: the pictures against the animation clock.
const quiet = await playRun('n', kQuietSeconds)
const quietUntil = quiet.keys[0].atNs / 1e6 + kQuietSeconds * 1000
problems.push(...checkPictures('without music', quiet, firstPictures(quiet, quietUntil).parts))
assert.deepEqual(problems, [], problems.join('\n'))
