// The show's music in the page: chiptune3 (libopenmpt in an AudioWorklet),
// mono at the show's 8000 Hz, each module's order list played once. The
// wrapper smooths the player's rough edges: it is not ready for a while
// after it is made (a play before that would be dropped, so it waits here),
// its gain node is left for the caller to connect, its end is reported again
// for every block after the end, and a bad module is reported later, as an
// event.
import { ChiptuneJsPlayer } from './chiptune3/chiptune3.js'

const kShowRate = 8000

export class ModuleMusic {
  // report: counters the page shows to its tests; say: a line for the person.
  constructor(report, say) {
    this.report = report
    this.say = say
    this.context = null
    this.player = null
    this.ready = false
    this.queued = null
    this.playing = false
    this.heard = false // the playing module has reported progress
    this.gain = 1
  }

  // Makes the audio context and loads the player. A context made before any
  // gesture stays suspended until unlock.
  prepare() {
    if (this.context) return
    try {
      this.context = new AudioContext({ sampleRate: kShowRate })
    } catch {
      this.context = new AudioContext()
    }
    const context = this.context
    const noteRunning = () => {
      if (context.state === 'running') this.report.contextRan = true
    }
    context.addEventListener('statechange', noteRunning)
    noteRunning()
    this.player = new ChiptuneJsPlayer({ context, repeatCount: 0, stereoSeparation: 0 })
    this.player.gain.connect(context.destination)
    this.player.setVol(this.gain)
    this.player.onInitialized(() => {
      this.ready = true
      if (this.queued) this.startQueued()
    })
    this.player.onProgress((p) => {
      if (!this.playing) return
      this.heard = true
      this.report.playedSeconds = Math.max(this.report.playedSeconds, p.pos)
    })
    this.player.onEnded(() => {
      // Reported for every block after the end, and possibly once more for
      // the module before a stop: count a module's end once.
      if (!this.playing || !this.heard) return
      this.playing = false
      this.report.ends++
    })
    this.player.onError((e) => {
      this.playing = false
      this.report.errors.push((e && e.type) || 'error')
      this.say('The music could not be played; the show goes on without it.')
    })
  }

  // On every key or tap: the browser lets a context start only after one.
  unlock() {
    this.prepare()
    if (this.context.state !== 'running') this.context.resume().catch(() => {})
  }

  // buffer: the whole module file (an ArrayBuffer the player may keep);
  // lateSeconds: how long ago, by the show's clock, it should have started.
  play(buffer, lateSeconds = 0) {
    this.prepare()
    this.playing = true
    this.heard = false
    this.report.starts++
    this.queued = { buffer, lateSeconds, at: performance.now() }
    if (this.ready) this.startQueued()
  }

  startQueued() {
    const { buffer, lateSeconds, at } = this.queued
    this.queued = null
    this.player.play(buffer)
    // Late by the show's clock (a hidden tab) or while the player loaded:
    // on from where the module would be by now.
    const late = lateSeconds + (performance.now() - at) / 1000
    if (late > 0.02) {
      this.player.setPos(late)
      this.report.seeks++
    }
  }

  setGain(gain) {
    this.gain = gain
    if (this.player) this.player.setVol(gain)
  }

  stop() {
    this.queued = null
    this.playing = false
    if (this.player && this.ready) this.player.stop()
  }
}
