// What the tests and the benchmarks ask the page for beyond what a person
// sees: to send the show ahead, the timed run's clock and sound (?timeline=),
// and the scripted run (?run=), whose keys come from the address and whose
// every frame, part, console and sound is recorded.
import { displayClock, skipAhead, sound } from './clock.js'
import { pictureCanvas } from './display.js'
import { queueKey } from './keys.js'
import { address, state } from './page_state.js'

// Before the program loads.
export function installHooks() {
  // Sends the show seconds ahead, as if the tab had been hidden that long:
  // it catches up at once (the music does not). For tests, and to see the
  // end without waiting for it.
  state.skipAhead = skipAhead
  // The display's clock in seconds (what is seen and heard), as of the
  // latest animation frame.
  state.showSeconds = () => displayClock() / 1000
  Object.defineProperty(state, 'pictureCanvas', { get: pictureCanvas })
  // A timed run (?timeline=SECONDS, for the real-time tests): the page keeps
  // the display's clock at every animation frame and every frame it put up
  // (with the animation frame it went up at), and the worklet what it played
  // of the soundtrack's first SECONDS.
  if (address.timelineSeconds > 0) {
    state.timeline = { ticks: [], shown: [] } // display ms; [frame, tick, changed]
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
  // A scripted run (?run=KEYS, for the tests): the show's clock moves as
  // fast as the program waits, the keys are KEY@MS on that clock
  // (y@0,esc@200000), and the page records every frame's hash, the parts,
  // the console and the sound.
  if (address.scripted) {
    state.soundtrack = []
    state.record = { frames: [], parts: [], console: null }
  }
}

// Once the program is loaded, before it runs.
export function programLoaded(program, files) {
  if (!address.scripted) return
  state.program = program
  state.dataFiles = files
  const names = { esc: [27, 1], enter: [13, 28] }
  for (const k of address.script.split(',').filter((k) => k)) {
    const [name, at] = k.split('@')
    const [character, scan] = names[name] || [name.charCodeAt(0), 0]
    queueKey(character, scan, Number(at))
  }
}
