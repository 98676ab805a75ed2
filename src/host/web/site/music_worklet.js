// @ts-check
// Plays the soundtrack the program renders, on the audio clock. Sample s of
// the soundtrack is heard at context time t0 + (s - s0) / rate: the mapping is
// set once, so the sound never drifts from the clock the page runs the show
// by. A sample that has not arrived by its time is silence, never a shift of
// the clock; one that then arrives and is not silent is counted as late (the
// silence before the first key, while the program waits, is not).
//
// A pause holds it where it is (silence goes out, no sample is passed over)
// and it goes on from the same sample; the viewer's gain scales only what
// goes out, never the samples it keeps or counts.
//
// For the tests it can keep what it played (processorOptions.hearSeconds):
// each soundtrack sample as it went out, or that it had not arrived.
class SoundtrackPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super()
    this.rate = options.processorOptions.rate
    const hear = Math.floor((options.processorOptions.hearSeconds || 0) * this.rate)
    this.heard = hear > 0 ? new Int16Array(hear) : null
    this.heardState = hear > 0 ? new Uint8Array(hear) : null // 0 not played, 1 played, 2 missing
    this.chunks = [] // {first, samples (Int16Array)}, in order
    // {s0, f0}: soundtrack sample s0 goes out at frame f0, both whole, so
    // that every sample's place is exact (a fraction, as the page's
    // milliseconds give, adds up a hair off and skips one sample where the
    // sum crosses a power of two). An anchor ({s0, anchor, asked}: s0 as the
    // page asked) is placed at the next render quantum.
    /** @type {{ s0: number, f0: number | undefined, anchor?: boolean, asked?: number } | null} */
    this.start = null
    this.late = 0 // soundtrack samples that arrived after their time, not silent
    this.played = 0 // output samples with sound
    this.playedTo = 0 // the soundtrack sample after the last one due so far
    this.lateBy = 0 // samples: the latest piece's lateness since the last report
    this.lateFrom = 0 // samples before this were skipped, not late
    // Render quanta the context skipped (a loaded machine's audio thread
    // runs late): the sound goes on where it was, without a gap, and is
    // heard that much later; the page moves its clock with it.
    this.nextFrame = -1
    this.slipped = 0 // frames, since the mapping was set
    this.holding = false
    this.held = 0 // frames held paused, since the mapping was set
    this.heldNow = 0 // of those, in the pause going on
    this.gain = 1
    this.audible = 0 // output samples that were not silent
    this.reported = 0
    this.beats = false // a message on every render quantum (the page is hidden)
    this.port.onmessage = (e) => {
      const m = e.data
      if ('start' in m) {
        this.start = m.start && {
          s0: Math.round(m.start.s0),
          asked: m.start.s0,
          anchor: m.start.anchor,
          f0: m.start.anchor ? undefined : Math.round(m.start.t0 * sampleRate),
        }
        this.slipped = 0
        this.held = 0
        // What a new mapping jumps over is not late, only not played.
        if (m.start) this.lateFrom = this.start.s0
      }
      else if ('hold' in m) {
        if (m.hold) {
          this.holding = true
          this.heldNow = 0
        } else if (this.holding) {
          this.holding = false
          this.port.postMessage({ resumed: this.heldNow })
        }
      }
      else if ('gain' in m) this.gain = m.gain
      else if ('dump' in m) this.port.postMessage({ heard: this.heard, heardState: this.heardState })
      else if ('beats' in m) this.beats = m.beats
      else this.arrived(m)
    }
  }

  arrived(chunk) {
    const due = Math.min(chunk.samples.length, this.playedTo - chunk.first)
    let late = 0
    for (let i = Math.max(0, this.lateFrom - chunk.first); i < due; ++i) if (chunk.samples[i] !== 0) ++late
    if (late > 0) this.lateBy = Math.max(this.lateBy, this.playedTo - chunk.first)
    this.late += late
    this.chunks.push(chunk)
  }

  // The soundtrack's sample number s, or null when it is not (or no longer) here.
  sampleAt(s) {
    while (this.chunks.length && this.chunks[0].first + this.chunks[0].samples.length <= s) this.chunks.shift()
    const c = this.chunks[0]
    if (!c || s < c.first) return null
    return c.samples[s - c.first]
  }

  process(inputs, outputs) {
    if (this.beats) this.port.postMessage({ beat: currentFrame })
    const out = outputs[0][0]
    if (!this.start) {
      out.fill(0)
      return true
    }
    if (this.nextFrame >= 0 && currentFrame > this.nextFrame) {
      this.slipped += currentFrame - this.nextFrame
      this.port.postMessage({ slipped: this.slipped })
    }
    this.nextFrame = currentFrame + out.length
    // Sample s0 now, wherever the page thought the context was.
    if (this.start.anchor) {
      this.port.postMessage({ anchored: currentFrame / sampleRate, s0: this.start.asked })
      this.start = { s0: this.start.s0, f0: currentFrame }
      this.slipped = 0
      this.held = 0
    }
    if (this.holding) {
      this.held += out.length
      this.heldNow += out.length
      out.fill(0)
      for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].fill(0)
      this.report()
      return true
    }
    const step = this.rate / sampleRate
    const at = currentFrame - this.slipped - this.held - this.start.f0
    for (let i = 0; i < out.length; ++i) {
      const s = this.start.s0 + Math.floor((at + i) * step)
      const v = s < 0 ? 0 : this.sampleAt(s)
      if (s >= this.playedTo) this.playedTo = s + 1
      if (v === null) {
        out[i] = 0
      } else {
        out[i] = (v / 32768) * this.gain
        if (s >= 0) ++this.played
        if (out[i] !== 0) ++this.audible
      }
      if (this.heard && s >= 0 && s < this.heard.length) {
        if (v === null) this.heardState[s] = 2
        else if (this.heardState[s] !== 2) {
          this.heard[s] = v
          this.heardState[s] = 1
        }
      }
    }
    for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out)
    this.report()
    return true
  }

  // Four times a second: at is the soundtrack sample it has reached.
  report() {
    if (currentTime - this.reported < 0.25) return
    this.reported = currentTime
    this.port.postMessage({ late: this.late, lateBy: this.lateBy, played: this.played, audible: this.audible, at: this.playedTo })
    this.lateBy = 0
  }
}

registerProcessor('soundtrack-player', SoundtrackPlayer)
