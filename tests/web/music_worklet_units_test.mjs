// The worklet that plays the soundtrack (music_worklet.js), on a fake audio
// thread: every sample goes out once, in order, where its mapping puts it
// (at any output rate, from a first sample given in fractions); a sample
// that comes after its time is silence and counted late, but not one a new
// mapping jumped over; a skipped render quantum and a pause lose no sample;
// an anchor is placed at the next quantum; the gain scales only the output.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { test } from 'node:test'
import vm from 'node:vm'

const kRate = 8000
const source = readFileSync(new URL('../../src/host/web/site/music_worklet.js', import.meta.url), 'utf8')

// The worklet on an audio thread of its own: render() runs one quantum and
// returns the soundtrack samples it put out (null for silence), skip()
// passes quanta the thread never rendered.
function worklet({ sampleRate = kRate, hearSeconds = 0 } = {}) {
  const thread = { currentFrame: 0 }
  let Player = null
  const sent = []
  const scope = {
    AudioWorkletProcessor: class {
      constructor() {
        // A copy, as a real port makes (and in this realm).
        this.port = { postMessage: (m) => sent.push(structuredClone(m)), onmessage: null }
      }
    },
    registerProcessor: (name, processor) => {
      Player = processor
    },
  }
  Object.defineProperty(scope, 'sampleRate', { get: () => sampleRate })
  Object.defineProperty(scope, 'currentFrame', { get: () => thread.currentFrame })
  Object.defineProperty(scope, 'currentTime', { get: () => thread.currentFrame / sampleRate })
  vm.runInNewContext(source, scope)
  const player = new Player({ processorOptions: { rate: kRate, hearSeconds } })
  const send = (m) => player.port.onmessage({ data: m })
  const render = (frames = 128) => {
    const out = new Float32Array(frames)
    player.process([], [[out]])
    thread.currentFrame += frames
    return Array.from(out, (v) => (v === 0 ? null : Math.round(v * 32768)))
  }
  const skip = (frames) => {
    thread.currentFrame += frames
  }
  return { player, send, render, skip, sent, thread }
}

// Soundtrack sample s is s + 1 (never silent, so that each is told apart).
function piece(first, count) {
  return { first, samples: Int16Array.from({ length: count }, (_, i) => first + i + 1) }
}
const numbers = (out) => out.map((v) => (v === null ? null : v - 1))

test('every sample goes out once, in order, at its place', () => {
  const cases = [
    // A first sample from the page's milliseconds, a hair off a whole one,
    // whose frames cross 8192: no sample may be passed over there.
    { sampleRate: 8000, s0: -1128.000000000001 },
    { sampleRate: 44100, s0: 0.4 },
    { sampleRate: 48000, s0: -1128.000000000001 },
  ]
  for (const c of cases) {
    const w = worklet({ sampleRate: c.sampleRate })
    w.send(piece(0, 12000))
    w.send({ start: { s0: c.s0, t0: 0 } })
    const s0 = Math.round(c.s0)
    const heard = []
    while (heard.length < ((10000 - s0) * c.sampleRate) / kRate + 128) heard.push(...numbers(w.render()))
    const played = heard.filter((s) => s !== null)
    // Before sample 0 only silence.
    assert.equal(heard.length - played.length, Math.max(0, Math.ceil((-s0 * c.sampleRate) / kRate)), `${c.sampleRate}: the silence before sample 0`)
    const distinct = played.filter((s, i) => i === 0 || s !== played[i - 1])
    assert.deepEqual(distinct.slice(0, 10000), Array.from({ length: 10000 }, (_, i) => i), `${c.sampleRate}: a sample skipped or out of order`)
  }
})

test('a piece after its time: silence, counted late; but not what a new mapping jumped over', () => {
  const w = worklet({ hearSeconds: 1 })
  w.send({ start: { s0: 0, t0: 0 } })
  assert.deepEqual(w.render(256), Array(256).fill(null))
  w.send(piece(0, 1024))
  assert.deepEqual(numbers(w.render(128)), Array.from({ length: 128 }, (_, i) => 256 + i))
  // The page jumps ahead; what it sends of before the jump is not late.
  w.send({ start: { s0: 2000, t0: 384 / kRate } })
  w.send(piece(1024, 976))
  w.send(piece(2000, 2000))
  while (w.thread.currentFrame < 0.3 * kRate) w.render()
  const report = w.sent.find((m) => m.late !== undefined)
  assert.equal(report.late, 256, 'the samples played as silence')
  assert.equal(report.lateBy, 256)
  const { heardState } = w.player
  assert.deepEqual([heardState[0], heardState[255], heardState[256], heardState[1999], heardState[2000]], [2, 2, 1, 0, 1])
})

test('a skipped render quantum, a pause: the sound goes on from the same sample', () => {
  const w = worklet()
  w.send(piece(0, 4000))
  w.send({ start: { s0: 0, t0: 0 } })
  w.render(128)
  w.skip(128)
  assert.equal(numbers(w.render(128))[0], 128, 'after the skipped quantum')
  assert.deepEqual(w.sent.at(-1), { slipped: 128 })
  w.send({ hold: true })
  assert.deepEqual(w.render(128), Array(128).fill(null))
  assert.deepEqual(w.render(128), Array(128).fill(null))
  w.send({ hold: false })
  assert.deepEqual(w.sent.at(-1), { resumed: 256 })
  assert.equal(numbers(w.render(128))[0], 256, 'after the pause')
})

test('an anchor is placed at the next render quantum and says when', () => {
  const w = worklet()
  w.send(piece(0, 4000))
  w.render(384)
  w.send({ start: { s0: 100.4, anchor: true } })
  assert.equal(numbers(w.render(128))[0], 100)
  assert.deepEqual(w.sent.at(-1), { anchored: 384 / kRate, s0: 100.4 })
})

test('the gain scales what goes out, not what is kept', () => {
  const w = worklet({ hearSeconds: 1 })
  w.send(piece(0, 4000))
  w.send({ gain: 0.5 })
  w.send({ start: { s0: 0, t0: 0 } })
  const out = w.render(128)
  assert.equal(out[99], Math.round(100 / 2))
  assert.equal(w.player.heard[99], 100)
})
