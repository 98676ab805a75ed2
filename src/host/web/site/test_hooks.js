// @ts-check
// What the tests and the benchmarks ask the page for beyond what a person
// sees, loaded only when the address asks for it (?test, ?timeline=, ?run=):
// to send the show ahead and read its clock and picture, the timed run's
// clock and sound, and the scripted run, whose keys come from the address,
// whose clock moves as fast as the program waits and whose every frame,
// part, console and sound is recorded.
import { advanceTo, displayClock, pageClock, resume, setPageHidden, runByProgram, skipAhead, sound, suspended, watchTicks, yieldNow } from './clock.js'
import { drawOncePerFrame, pictureCanvas } from './display.js'
import { scriptKeys } from './keys.js'
import { address, state } from './page_state.js'

// Before the program loads; page is the object it will call.
export function installHooks(page) {
  // Sends the show seconds ahead, as if the tab had been hidden that long:
  // it catches up at once (the music does not). For tests, and to see the
  // end without waiting for it.
  state.skipAhead = skipAhead
  // The same skip, made as the worklet's answer to where it placed the
  // sound arrives (after the worklet placed it, before the page knew).
  state.skipAheadAtAnchor = (seconds) => {
    sound.onAnchored = () => {
      sound.onAnchored = null
      skipAhead(seconds)
      state.skippedAtAnchor = true
    }
  }
  // The page as a hidden tab has it: no animation frames count.
  state.hide = setPageHidden
  // The display's clock in seconds (what is seen and heard), as of the
  // latest animation frame.
  state.showSeconds = () => displayClock() / 1000
  Object.defineProperty(state, 'pictureCanvas', { get: pictureCanvas })
  if (address.timelineSeconds > 0) keepTimeline(page)
  if (address.scripted) runScripted(page)
}

// A timed run (?timeline=SECONDS, for the real-time tests): the page keeps
// the display's clock at every animation frame and every frame it put up
// (with the animation frame it went up at), every piece of sound the
// program handed over (with the show's clock then), and the worklet what it
// played of the soundtrack's first SECONDS.
function keepTimeline(page) {
  // ticks: display ms; shown: [frame, tick, changed]; sound: [first sample, samples, show ms]
  const timeline = { ticks: [], shown: [], sound: [] }
  state.timeline = timeline
  watchTicks(() => timeline.ticks.push(displayClock()))
  const present = page.presentPicture
  page.presentPicture = (rgba, frame) => {
    timeline.shown.push([frame, timeline.ticks.length - 1, rgba ? 1 : 0])
    present(rgba, frame)
  }
  const pushSound = page.pushSound
  page.pushSound = (samples, first) => {
    timeline.sound.push([first, samples.length, pageClock()])
    pushSound(samples, first)
  }
  // The soundtrack as the worklet played it, base64: heard (Int16, little
  // endian) and heardState (0 not yet played, 1 played, 2 had not arrived).
  state.heard = async () => {
    const got = await sound.heard()
    if (!got) return null
    const b64 = (bytes) => {
      let s = ''
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000))
      return btoa(s)
    }
    return { heard: b64(new Uint8Array(got.heard.buffer)), heardState: b64(got.heardState) }
  }
}

// A scripted run (?run=KEYS, for the tests): the show's clock moves as fast
// as the program waits, the keys are KEY@MS on that clock (y@0,esc@200000),
// nothing is played, and the page records every frame's hash, the parts,
// the console and the sound.
function runScripted(page) {
  const record = { frames: [], parts: [], console: null, waitsForKey: false }
  const soundtrack = []
  state.record = record
  state.soundtrack = soundtrack
  runByProgram()
  drawOncePerFrame()
  sound.close()
  let yieldedMs = 0
  page.clockReaches = (untilMs) => {
    suspended()
    advanceTo(untilMs)
    // A timer now and then, so that the page still renders and answers
    // (a driver takes a page that never does for hung).
    if (performance.now() - yieldedMs < 50) return yieldNow()
    yieldedMs = performance.now()
    return new Promise((resolve) => setTimeout(resume(resolve), 0))
  }
  page.nextKey = (untilDisplayMs) => {
    suspended()
    // Every key of the script is already in; only the clock can move.
    if (untilDisplayMs >= 0) return page.clockReaches(untilDisplayMs)
    record.waitsForKey = true
    return new Promise(() => {})
  }
  page.recordsRun = true
  page.noteFrame = (frame, hash) => record.frames.push(hash === null ? `frame ${frame} text` : `frame ${frame} ${hash}`)
  const notePart = page.notePart
  page.notePart = (name, frame) => {
    notePart(name, frame)
    record.parts.push(`part ${name.replace(/ /g, '_')} ${frame}`)
  }
  page.noteConsole = (hash) => {
    record.console = `console ${hash}`
  }
  const pushSound = page.pushSound
  page.pushSound = (samples, first) => {
    soundtrack.push(samples.slice())
    pushSound(samples, first)
  }
}

// Once the program is loaded, before it runs.
export function programLoaded(program, files) {
  if (!address.scripted) return
  state.program = program
  state.dataFiles = files
  const names = { esc: [27, 1], enter: [13, 28] }
  scriptKeys(
    address.script
      .split(',')
      .filter((k) => k)
      .map((k) => {
        const [name, at] = k.split('@')
        const [character, scan] = names[name] || [name.charCodeAt(0), 0]
        return { character, scan, atMs: Number(at) }
      }),
  )
}
