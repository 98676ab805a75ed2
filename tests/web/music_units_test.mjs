// The page's sound output (SoundOut in music.js) on a fake audio context and
// worklet, on a page clock of the test's own: what waits for the context and
// goes out once it runs, the lead, the anchors, late sound, skips, the
// display held for the first module, a clock that stands still, the pause.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { SoundOut } from '../../src/host/web/site/music.js'

const page = { nowMs: 1000 }
Object.defineProperty(performance, 'now', { value: () => page.nowMs, configurable: true })

let context = null
let node = null
globalThis.AudioContext = class {
  constructor(options) {
    this.sampleRate = options.sampleRate ?? 48000
    this.state = 'suspended'
    this.currentTime = 0
    this.outputLatency = 0.02
    this.baseLatency = 0
    this.listeners = []
    this.audioWorklet = { addModule: () => Promise.resolve() }
    this.destination = {}
    context = this
  }
  addEventListener(type, listener) {
    this.listeners.push(listener)
  }
  resume() {
    this.state = 'running'
    for (const listener of this.listeners) listener()
    return Promise.resolve()
  }
  close() {
    this.state = 'closed'
    return Promise.resolve()
  }
}
globalThis.AudioWorkletNode = class {
  constructor() {
    this.sent = []
    this.port = { postMessage: (m) => this.sent.push(m), onmessage: null }
    node = this
  }
  connect() {}
}
const fromWorklet = (data) => node.port.onmessage({ data })

// A sound output whose worklet has loaded; with run, its context runs and
// the audio clock takes over the show's clock at showMs.
async function soundOut({ run = true, showMs = 5000 } = {}) {
  const report = { errors: [] }
  const said = []
  const clockChanges = []
  const out = new SoundOut(report, (s) => said.push(s))
  out.onClockChange = (on) => {
    clockChanges.push(on)
    return showMs
  }
  out.prepare()
  await new Promise((resolve) => setImmediate(resolve))
  if (run) context.resume()
  return { out, report, said, clockChanges }
}
const piece = (first, count) => ({ first, samples: new Int16Array(count).fill(1) })

test('before the context runs the last two seconds wait; then the anchor, then they go out in order', async () => {
  const { out } = await soundOut({ run: false })
  for (let i = 0; i < 10; ++i) out.push(piece(i * 4000, 4000).samples, i * 4000)
  assert.deepEqual(node.sent, [])
  context.resume()
  // The lead: 250 ms beyond the output's 20 ms latency.
  assert.equal(out.leadMs(), 270)
  assert.deepEqual(node.sent[0], { start: { s0: (5000 - 270) * 8, anchor: true } })
  assert.deepEqual(
    node.sent.slice(1).map((p) => p.first),
    [20000, 24000, 28000, 32000, 36000],
  )
  out.push(piece(40000, 100).samples, 40000)
  assert.equal(node.sent.at(-1).first, 40000, 'a piece once the clock runs goes out at once')
})

test('only the answer to the latest anchor places the sound', async () => {
  const { out, report } = await soundOut()
  const first = node.sent[0].start.s0
  // A skip sends a new anchor before the first is answered.
  out.skip(1000)
  const latest = node.sent.at(-1).start.s0
  assert.equal(latest, first + 8000)
  fromWorklet({ anchored: 0.5, s0: first })
  assert.equal(out.leadMs(), 270, 'an earlier anchor answered')
  fromWorklet({ anchored: 0.5, s0: latest })
  // Heard at context time 0.5 (the clock took over at 0.02 before 0): the
  // show moved on by that, and the lead is what lies between.
  assert.equal(Math.round(out.mapping.showMs), 5000 + 1000 + 520)
  assert.equal(Math.round(out.leadMs()), 5000 + 1000 + 520 - (5000 - 270 + 1000))
  assert.equal(report.leadMs, out.leadMs())
  // Answered: a skip now moves the mapping itself.
  out.skip(500)
  assert.deepEqual(Object.keys(node.sent.at(-1).start), ['s0', 't0'])
  assert.equal(new SoundOut({ errors: [] }, () => {}).skip(500), false, 'without an audio clock the page moves its own')
})

test('late sound makes the lead longer by its lateness and 10 ms, up to a second', async () => {
  const { out, report } = await soundOut()
  const cases = [
    { late: 5, lateBy: 400, leadMs: 270 + 10 + 50 },
    { late: 5, lateBy: 400, leadMs: 330 }, // nothing new late
    { late: 9, lateBy: 80, leadMs: 330 + 10 + 10 },
    { late: 10, lateBy: 80000, leadMs: 1000 },
  ]
  for (const c of cases) {
    fromWorklet({ late: c.late, lateBy: c.lateBy, played: 100, audible: 100, at: 0 })
    assert.equal(out.leadMs(), c.leadMs, JSON.stringify(c))
  }
  assert.equal(report.lateSamples, 10)
})

test('the display waits at the first module until the sound starts, 3 s at most', async () => {
  const timers = []
  const setTimeoutBefore = globalThis.setTimeout
  globalThis.setTimeout = (fn) => timers.push(fn)
  try {
    const { out, report, said } = await soundOut({ run: false })
    out.expectSound(3000)
    out.expectSound(9000) // a later module does not move the wait
    assert.equal(out.displayMs(5000), 3000)
    assert.equal(out.displayMs(2000), 2000 - 80)
    assert.equal(timers.length, 1)
    timers[0]()
    assert.equal(out.displayMs(5000), 5000 - 80)
    assert.deepEqual(report.errors, ["not started: the browser's audio is suspended"])
    assert.match(said[0], /has not started/)
  } finally {
    globalThis.setTimeout = setTimeoutBefore
  }
})

test('an audio clock that stands still gives the show back to the animation frames', async () => {
  const { out, report, clockChanges } = await soundOut()
  context.currentTime = 0.1
  assert.notEqual(out.showMsAt(page.nowMs), null)
  // Between the context's steps its time is carried on, 50 ms at most; then
  // it stands still.
  for (let i = 0; i < 2; ++i) {
    page.nowMs += 600
    assert.notEqual(out.showMsAt(page.nowMs), null)
  }
  assert.equal(out.showMsAt(page.nowMs), null)
  assert.deepEqual(clockChanges, [true, false])
  assert.deepEqual(node.sent.at(-1), { start: null })
  assert.match(report.errors[0], /does not move/)
})

test('a pause ends once the worklet has left the held time out of the audio clock', async () => {
  const { out } = await soundOut()
  const contextS = out.mapping.contextS
  await out.hold(true)
  assert.deepEqual(node.sent.at(-1), { hold: true })
  let ended = false
  const ending = out.hold(false).then(() => (ended = true))
  assert.deepEqual(node.sent.at(-1), { hold: false })
  await new Promise((resolve) => setImmediate(resolve))
  assert.equal(ended, false)
  fromWorklet({ resumed: 800 })
  await ending
  assert.equal(out.mapping.contextS, contextS + 800 / context.sampleRate)
})

test('without music nothing is kept or sent', async () => {
  const { out, report } = await soundOut()
  const sent = node.sent.length
  out.close()
  out.push(piece(0, 100).samples, 0)
  out.expectSound(0)
  assert.equal(node.sent.length, sent)
  assert.equal(context.state, 'closed')
  assert.equal(report.closed, true)
  assert.equal(out.mapping, null)
})
