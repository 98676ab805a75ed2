// Plays the soundtrack the program renders, on the audio clock. Sample s of
// the soundtrack is heard at context time t0 + (s - s0) / rate: the mapping is
// set once, so the sound never drifts from the clock the page runs the show
// by. A sample that has not arrived by its time is silence (and counted as
// late), never a shift of the clock.
class SoundtrackPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super()
    this.rate = options.processorOptions.rate
    this.chunks = [] // {first, samples (Int16Array)}, in order
    this.start = null // {s0, t0}
    this.late = 0 // output samples with no sound to play
    this.played = 0 // output samples with sound
    this.reported = 0
    this.port.onmessage = (e) => {
      const m = e.data
      if ('start' in m) this.start = m.start
      else this.chunks.push(m)
    }
  }

  // The soundtrack's sample number s, or null when it is not (or no longer) here.
  sampleAt(s) {
    while (this.chunks.length && this.chunks[0].first + this.chunks[0].samples.length <= s) this.chunks.shift()
    const c = this.chunks[0]
    if (!c || s < c.first) return null
    return c.samples[s - c.first]
  }

  process(inputs, outputs) {
    const out = outputs[0][0]
    if (!this.start) {
      out.fill(0)
      return true
    }
    const step = this.rate / sampleRate
    const base = this.start.s0 + (currentFrame - this.start.t0 * sampleRate) * step
    for (let i = 0; i < out.length; ++i) {
      const s = Math.floor(base + i * step)
      const v = s < 0 ? 0 : this.sampleAt(s)
      if (v === null) {
        out[i] = 0
        ++this.late
      } else {
        out[i] = v / 32768
        if (s >= 0) ++this.played
      }
    }
    for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out)
    if (currentTime - this.reported >= 0.25) {
      this.reported = currentTime
      this.port.postMessage({ late: this.late, played: this.played })
    }
    return true
  }
}

registerProcessor('soundtrack-player', SoundtrackPlayer)
