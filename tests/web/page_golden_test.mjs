// The page program itself, run in the browser on a scripted clock with the
// golden runs' keys: every frame it is handed, the parts, the console, the
// soundtrack it hands to the page, the exit code and the data files are the
// native golden runs' (tests/golden/, which pin every tenth frame; every
// frame in between is the virtual host's, compiled for the browser, as
// web.golden runs it).
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { publishedPath, sourceDir, webDir, withPage } from './support.mjs'

// As in tests/golden_scenario.h: the answer, then Escape at 200 s.
// music_off is music_on's frames without the sound: left to web.golden.
const kRuns = [
  { name: 'music_on', keys: 'y@0,esc@200000', everyFrame: true },
  { name: 'missing_module', keys: 'y@0,esc@200000', missing: 'preview2.sfx' },
]

// The virtual host's every frame of one run (the golden runner in the browser).
async function virtualHostFrames(name) {
  const runs = await withPage(path.join(webDir, 'golden'), async (page, url) => {
    await page.goto(`${url}?${name}&1`)
    // The page's scripts may not have run yet when a loaded machine answers the
    // first poll.
    await page.waitForFunction(() => window.golden && window.golden.exitCode !== null, null, { timeout: 120000, polling: 500 })
    const length = await page.evaluate(() => (window.testResult = JSON.stringify(window.golden)).length)
    let text = ''
    while (text.length < length) text += await page.evaluate((at) => window.testResult.slice(at, at + 65536), text.length)
    return JSON.parse(text)
  })
  assert.equal(runs.exitCode, 0)
  return runs.lines.filter((l) => l.startsWith('frame '))
}

// The golden runs' hash: 64-bit FNV-1a from their start value, in 32-bit
// halves for speed.
function fnvHex(bytes, h = 1469598103934665603n) {
  let hi = Number(h >> 32n)
  let lo = Number(h & 0xffffffffn)
  for (let i = 0; i < bytes.length; ++i) {
    lo = (lo ^ bytes[i]) >>> 0
    // (hi:lo) * 0x100000001b3 = (hi:lo) * 0x1b3 + (lo << 40)
    const loMul = lo * 0x1b3
    const carry = Math.floor(loMul / 0x100000000)
    const newLo = loMul >>> 0
    const newHi = (hi * 0x1b3 + carry + ((lo << 8) >>> 0)) >>> 0
    lo = newLo
    hi = newHi
  }
  return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0')
}

let failures = 0
for (const run of kRuns) {
  const overrides = new Map(run.missing ? [[publishedPath(`/data/${run.missing}`), null]] : [])
  const got = await withPage(
    path.join(webDir, 'site'),
    async (page, url) => {
      await page.goto(`${url}?run=${run.keys}`)
      await page.waitForFunction(
        () => window.preview && (window.preview.phase === 'ended' || window.preview.record.waitsForKey),
        null,
        { timeout: 240000, polling: 500 },
      )
      // As text, in pieces: WebKit's driver cannot carry a large result.
      const length = await page.evaluate((fnv) => {
        const p = window.preview
        const module = p.program
        const unchanged = ['preview1.sfx', 'preview2.sfx', 'preview3.sfx'].every((n, i) => {
          const before = p.dataFiles[i + 1]
          if (!before) return true
          const after = module.FS.readFile(`/data/${n}`)
          return after.length === before.length && after.every((b, j) => b === before[j])
        })
        let total = 0
        for (const c of p.soundtrack) total += c.length
        const sound = new Uint8Array(total * 2)
        let at = 0
        for (const c of p.soundtrack) {
          sound.set(new Uint8Array(c.buffer, c.byteOffset, c.byteLength), at)
          at += c.byteLength
        }
        // eslint-disable-next-line no-new-func
        const hash = new Function(`return ${fnv}`)()
        window.testResult = JSON.stringify({
          frames: p.record.frames,
          parts: p.record.parts,
          console: p.record.console,
          samples: total,
          soundHash: hash(sound),
          exitCode: p.exitCode,
          unchanged,
        })
        return window.testResult.length
      }, fnvHex.toString())
      let text = ''
      while (text.length < length) text += await page.evaluate((at) => window.testResult.slice(at, at + 65536), text.length)
      return JSON.parse(text)
    },
    { overrides },
  )
  const lines = [
    ...got.frames,
    ...got.parts,
    got.console,
    `audio ${got.samples} ${got.soundHash}`,
    `exit ${got.exitCode}`,
    got.unchanged ? 'modules unchanged' : 'modules CHANGED',
  ]
  const pinned = lines.filter((l) => !l.startsWith('frame ') || Number(l.split(' ')[1]) % 10 === 0)
  const want = readFileSync(path.join(sourceDir, 'tests/golden', `${run.name}.txt`), 'utf8').split('\n').filter((l) => l)
  let differ = 0
  for (let i = 0; i < Math.max(want.length, pinned.length); ++i) {
    if (want[i] === pinned[i]) continue
    if (differ++ < 5) console.error(`${run.name}: line ${i + 1}: expected "${want[i]}", got "${pinned[i]}"`)
  }
  if (differ) {
    console.error(`${run.name}: ${differ} lines differ from tests/golden/${run.name}.txt`)
    failures++
  } else {
    console.log(`${run.name}: ${got.frames.length} frames; the golden file's ${want.length} lines all as the page ran them`)
  }
  if (run.everyFrame) {
    const virtual = await virtualHostFrames(run.name)
    let other = 0
    for (let i = 0; i < Math.max(virtual.length, got.frames.length); ++i) {
      if (virtual[i] === got.frames[i]) continue
      if (other++ < 5) console.error(`${run.name}: the virtual host's "${virtual[i]}", the page's "${got.frames[i]}"`)
    }
    if (other) failures++
    else console.log(`${run.name}: all ${virtual.length} frames as on the virtual host`)
  }
}
assert.equal(failures, 0)
