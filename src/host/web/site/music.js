// @ts-check
// The show's sound in the page. The program renders the soundtrack itself
// (the desktop's module player, in step with the show's emulated time) and
// hands it over in pieces; an AudioWorklet (music_worklet.js) plays them on
// the audio clock. While the audio clock runs, the page runs the show by it:
// the show's clock is the audio clock plus a lead, so that every piece is
// rendered before it is due, and what is seen and heard (the display clock)
// is the show's clock less that lead. Without the audio clock the picture
// keeps a lead of its own.

const kRate = 8000 // the soundtrack's rate
// The picture's lead without sound: the longest sleep of the program (one
// system tick, 55 ms: the frames it spans reach the page when it wakes) and
// an animation frame.
const kLeadMs = 80
// The sound's lead beyond the output's own latency: that, and room for the
// page's main thread to stall (a loaded machine, a garbage collection)
// before a piece of sound is late. 150 ms was not enough in Chromium under
// load: in 3 of 16 runs the worklet reached a piece about 10 ms before it
// came, though the animation frames came every 17 ms and each sleep's sound
// was handed over 9 ms into it (the worklet ran about 140 ms ahead of what
// the page's audio clock said, for a moment).
const kSoundLeadMs = 250
// The lead grows (never by a gap: the show's clock moves on, what is heard
// does not) when the output's latency is found larger, by at least this, or
// by this and the lateness when a piece of sound arrived late, up to
// kMaxLeadMs.
const kLeadStepMs = 10
// A second: WebKitGTK's context renders half a second ahead of what it says
// is heard for a while after it starts.
const kMaxLeadMs = 1000
// How long a module may play before the page says the sound has not started.
const kStartWaitMs = 3000
// How long the audio clock may stand still while the context runs.
const kStallMs = 500
// Sound kept while there is nowhere to play it yet (the context is made on
// the first key): only the last of it can still be due.
const kBacklogSamples = kRate * 2

export class SoundOut {
  // report: what the page shows its tests; say: a line for the person.
  // hearSeconds: how much of what it plays the worklet keeps (for the tests).
  constructor(report, say, hearSeconds = 0) {
    this.hearSeconds = hearSeconds
    this.hearWaiters = []
    this.report = report
    this.say = say
    this.context = null
    this.node = null
    this.failed = false
    this.off = false // the show plays without music
    this.backlog = [] // pieces not yet sent to the worklet
    this.mapping = null // {showMs, contextS, leadMs}: the show's clock at a context time
    this.onClockChange = null // called when the audio clock starts or stops ruling
    this.onAnchored = null // for the tests: called as the worklet's answer to an anchor arrives
    this.onBeat = null // called on every render quantum while beats are asked for
    this.beating = false
    this.lastContextTime = -1
    this.lastContextPerf = 0
    this.holdMs = null // the display's clock stands here until the sound starts
    this.lateSeen = 0
    this.gain = 1 // the viewer's, of what goes out
    this.resumeWaiters = []
    this.holding = false // the worklet was asked to hold
  }

  // Makes the context and its worklet. A context made before any gesture
  // stays suspended until unlock.
  prepare() {
    if (this.context || this.failed || this.off) return
    try {
      try {
        this.context = new AudioContext({ sampleRate: kRate, latencyHint: 'interactive' })
      } catch {
        this.context = new AudioContext({ latencyHint: 'interactive' })
      }
    } catch (e) {
      this.fail(`no audio context (${e})`)
      return
    }
    const context = this.context
    this.report.contextRate = context.sampleRate
    context.addEventListener('statechange', () => {
      this.report.state = context.state
      this.stateChanged()
    })
    context.audioWorklet
      .addModule('music_worklet.js')
      .then(() => {
        if (this.off) return
        this.node = new AudioWorkletNode(context, 'soundtrack-player', {
          numberOfInputs: 0,
          outputChannelCount: [1],
          processorOptions: { rate: kRate, hearSeconds: this.hearSeconds },
        })
        this.node.port.onmessage = (e) => {
          if (e.data.beat !== undefined) {
            if (this.onBeat) this.onBeat()
            return
          }
          if (e.data.anchored !== undefined) {
            if (this.onAnchored) this.onAnchored()
            this.anchored(e.data.anchored, e.data.s0)
            return
          }
          if (e.data.slipped !== undefined) {
            // The worklet's sound is heard that much later than mapped.
            if (this.mapping) {
              this.mapping.contextS += (e.data.slipped - this.mapping.slipped) / this.context.sampleRate
              this.mapping.slipped = e.data.slipped
            }
            this.report.slips = (this.report.slips || 0) + 1
            return
          }
          if (e.data.resumed !== undefined) {
            // The held frames are left out of the audio clock: the show goes
            // on from where the pause began.
            if (this.mapping) {
              this.mapping.contextS += e.data.resumed / this.context.sampleRate
              this.mapping.lastMovedPerf = performance.now()
            }
            for (const resolve of this.resumeWaiters) resolve()
            this.resumeWaiters = []
            return
          }
          if (e.data.heard !== undefined) {
            for (const resolve of this.hearWaiters) resolve(e.data)
            this.hearWaiters = []
            return
          }
          this.report.lateSamples = e.data.late
          this.report.playedSamples = e.data.played
          this.report.audibleSamples = e.data.audible
          this.report.soundAt = e.data.at
          this.report.reports = (this.report.reports || 0) + 1
          // Sound that came too late: the show runs that much further ahead
          // from now on.
          if (e.data.late > this.lateSeen) {
            this.lateSeen = e.data.late
            this.growLead(kLeadStepMs + (e.data.lateBy * 1000) / kRate)
          }
        }
        if (this.beating) this.node.port.postMessage({ beats: true })
        this.node.onprocessorerror = () => this.fail('the sound player stopped')
        if (this.gain !== 1) this.node.port.postMessage({ gain: this.gain })
        this.node.connect(context.destination)
        this.stateChanged()
      })
      .catch((e) => this.fail(`the sound player did not load (${e && e.message ? e.message : e})`))
  }

  // No music in this show: the context goes, and with it the browser's
  // audio thread; the show's clock goes back to the animation frames.
  close() {
    this.off = true
    this.backlog = []
    this.release()
    if (this.context) this.context.close().catch(() => {})
    this.report.closed = true
  }

  fail(why) {
    if (this.off) return
    this.failed = true
    this.report.errors.push(why)
    this.say(`The music cannot be played: ${why}. The show goes on without it.`)
    this.release()
  }

  release() {
    this.holdMs = null
    // A pause that ends now has no audio clock to leave its time out of.
    for (const resolve of this.resumeWaiters) resolve()
    this.resumeWaiters = []
    if (this.mapping) {
      this.mapping = null
      if (this.onClockChange) this.onClockChange(false)
    }
  }

  // A module plays from atMs of the show's time on. Until the sound starts
  // the display waits at the first module's start, so that picture and sound start together. If
  // the sound has not started a while after, say so (a browser that has no
  // sound output, or that waits for another gesture), and the picture goes
  // on without it.
  expectSound(atMs) {
    if (this.failed || this.off) return
    const first = !this.moduleSeen
    this.moduleSeen = true
    if (!this.mapping && first) this.holdMs = atMs
    // A context that ran before the key may have played past the first
    // module's start (WebKitGTK renders far ahead while the program waits
    // at the question, further than the main thread sees): the worklet
    // plays on from a lead before it, over silence.
    if (this.mapping && first) this.anchor(atMs - kSoundLeadMs)
    if (this.watching) return
    this.watching = true
    setTimeout(() => {
      this.watching = false
      if (this.failed || this.mapping) return
      this.holdMs = null
      const why = !this.context ? 'no audio context' : `the browser's audio is ${this.context.state}`
      this.report.errors.push(`not started: ${why}`)
      this.say(`The music has not started (${why}); a key or a tap may start it.`)
    }, kStartWaitMs)
  }

  // The pause: on, the worklet holds where it is; off, it goes on from the
  // same sample, and the promise is kept once the audio clock leaves the
  // held time out (at once without a worklet).
  hold(on) {
    const playing = this.node !== null && !this.off && !this.failed
    if (on) {
      this.holding = playing
      if (playing) this.node.port.postMessage({ hold: true })
      return Promise.resolve()
    }
    const held = this.holding && playing
    this.holding = false
    if (!held) return Promise.resolve()
    this.node.port.postMessage({ hold: false })
    return new Promise((resolve) => this.resumeWaiters.push(resolve))
  }

  // The viewer's gain (0 to 1): what goes to the speakers, never the
  // soundtrack's samples.
  setGain(gain) {
    this.gain = gain
    if (this.node) this.node.port.postMessage({ gain })
  }

  // On every key or tap: the browser lets a context start only after one.
  unlock() {
    this.prepare()
    if (this.context && !this.off && this.context.state !== 'running') this.context.resume().catch(() => {})
  }

  stateChanged() {
    const running = this.context.state === 'running' && this.node !== null && !this.failed && !this.off
    if (running) this.report.contextRan = true
    if (!running) {
      this.release()
      return
    }
    if (this.mapping || !this.onClockChange) return
    // From now on the show's clock is the audio clock: at the context time
    // now the show is where the page's clock is, and it is heard a lead later.
    // Rendering runs ahead of what is heard by the output's latency (one
    // timeline: a sample is rendered at currentTime and heard when the
    // output's timestamp reaches the same time).
    // The first sample the worklet plays (at the context's time now, heard
    // the output's latency later) is the one of the display's clock: where
    // it waits for the sound, the module's first.
    const contextS = this.audioNow(performance.now())
    const ahead = Math.max(0, this.context.currentTime - contextS)
    let leadMs = kSoundLeadMs + ahead * 1000
    const showMs = this.onClockChange(true)
    leadMs = Math.max(leadMs, showMs - this.displayMs(showMs) + ahead * 1000)
    this.holdMs = null
    this.mapping = { showMs, contextS, leadMs, lastAudio: contextS, lastMovedPerf: performance.now() }
    this.report.leadMs = leadMs
    this.anchor(showMs - leadMs)
    for (const piece of this.backlog) this.send(piece)
    this.backlog = []
  }

  // The sample heard at contextS is the one of the display's clock then.
  postStart() {
    this.mapping.slipped = 0
    const { showMs, contextS, leadMs } = this.mapping
    this.node.port.postMessage({ start: { s0: ((showMs - leadMs) * kRate) / 1000, t0: contextS } })
  }

  // The worklet plays the sound of the show's time fromMs from its next
  // render quantum on, whenever that is (the main thread's view of the
  // context's time lags the audio thread's, by much in WebKitGTK), and
  // says at what context time: the mapping is then made to agree.
  anchor(fromMs) {
    this.mapping.slipped = 0
    this.mapping.anchorMs = fromMs
    this.mapping.anchorS0 = (fromMs * kRate) / 1000
    this.node.port.postMessage({ start: { s0: this.mapping.anchorS0, anchor: true } })
  }

  // Only the answer to the latest anchor counts: one sent before it (the
  // context started at the question, then the first module began) was
  // placed at another time.
  anchored(contextS, s0) {
    const m = this.mapping
    if (!m || m.anchorMs === undefined || s0 !== m.anchorS0) return
    m.showMs += (contextS - m.contextS) * 1000
    m.contextS = contextS
    m.leadMs = m.showMs - m.anchorMs
    m.anchorMs = undefined
    m.slipped = 0
    this.report.leadMs = m.leadMs
  }

  // Sends the show ms ahead (as after a hidden tab): false when the audio
  // clock does not rule, and the caller's clock moves instead.
  skip(ms) {
    if (this.holdMs !== null) this.holdMs += ms
    if (!this.mapping) return false
    this.mapping.showMs += ms
    // An anchor not yet answered moves with the show: its answer, placed
    // before the skip, would take the skip for lead and hold the display
    // back by it (seconds behind the program, whose held frames it never
    // reaches).
    if (this.mapping.anchorMs !== undefined) this.anchor(this.mapping.anchorMs + ms)
    else this.postStart()
    return true
  }

  // The context's time (s) of what is heard at page time perfMs: by the
  // output's timestamp where that makes sense (WebKitGTK 2.50 gives its
  // performance time on another clock), else by the context's time, which
  // moves in steps of a render quantum, carried on between them.
  audioNow(perfMs) {
    const c = this.context
    if (c.getOutputTimestamp) {
      const t = c.getOutputTimestamp()
      const heard = t.contextTime + (perfMs - t.performanceTime) / 1000
      if (t.performanceTime > 0 && Math.abs(c.currentTime - heard) < 0.5) return heard
    }
    if (c.currentTime !== this.lastContextTime) {
      this.lastContextTime = c.currentTime
      this.lastContextPerf = perfMs
    }
    const latency = (c.outputLatency || 0) + (c.baseLatency || 0)
    return c.currentTime - latency + Math.min(0.05, Math.max(0, (perfMs - this.lastContextPerf) / 1000))
  }

  // The show's clock (ms) at page time perfMs while the audio clock rules,
  // else null.
  showMsAt(perfMs) {
    if (!this.mapping) return null
    const now = this.audioNow(perfMs)
    // A context that runs while its clock stands still (seen in an engine
    // without a real sound output) would stop the show: the show goes on
    // by the animation frames, without sound.
    const m = this.mapping
    if (now !== m.lastAudio) {
      m.lastAudio = now
      m.lastMovedPerf = perfMs
    } else if (perfMs - m.lastMovedPerf > kStallMs) {
      const at = m.showMs + (now - m.contextS) * 1000
      this.fail("the audio clock does not move in this browser")
      this.node.port.postMessage({ start: null })
      return at
    }
    // The output's latency as it is now (it changes while the context runs).
    this.growLead((this.context.currentTime - this.audioNow(performance.now())) * 1000 + kSoundLeadMs - m.leadMs, kLeadStepMs)
    return m.showMs + (now - m.contextS) * 1000
  }

  // The show's clock moves ms further ahead of what is heard (when that is
  // at least least ms): its sound is rendered that much earlier.
  growLead(ms, least = 0) {
    const m = this.mapping
    if (!m || ms < least || ms <= 0) return
    const grow = Math.min(ms, kMaxLeadMs - m.leadMs)
    if (grow <= 0) return
    m.showMs += grow
    m.leadMs += grow
    this.report.leadMs = m.leadMs
    this.report.leadGrown = (this.report.leadGrown || 0) + 1
  }

  // Whether the worklet says so on every render quantum (the page's clock
  // while it has no animation frames).
  beats(on) {
    this.beating = on
    if (this.node) this.node.port.postMessage({ beats: on })
  }

  // What is seen and heard at the show's clock showMs.
  displayMs(showMs) {
    if (this.holdMs !== null) return Math.min(this.holdMs, showMs - kLeadMs)
    return showMs - this.leadMs()
  }

  // What the worklet played, as it kept it: {heard, heardState} (null
  // without a worklet).
  heard() {
    if (!this.node) return Promise.resolve(null)
    return new Promise((resolve) => {
      this.hearWaiters.push(resolve)
      this.node.port.postMessage({ dump: true })
    })
  }

  leadMs() {
    return this.mapping ? this.mapping.leadMs : kLeadMs
  }

  // samples: an Int16Array of the soundtrack from sample number first on.
  push(samples, first) {
    if (this.failed || this.off) return
    const piece = { first, samples }
    if (this.mapping) {
      this.send(piece)
      return
    }
    this.backlog.push(piece)
    let kept = 0
    for (let i = this.backlog.length - 1; i >= 0; --i) {
      kept += this.backlog[i].samples.length
      if (kept > kBacklogSamples) {
        this.backlog.splice(0, i)
        break
      }
    }
  }

  send(piece) {
    this.node.port.postMessage(piece, [piece.samples.buffer])
  }
}
