// @ts-check
// What the program calls (page_bridge.cpp): the page object it is given as
// Module.page, one method for each of its calls.
import { clockReaches, displayClock, keyOrDisplay, pageClock, sound, suspended, wallClock, yieldNow } from './clock.js'
import { controlCalls } from './controls.js'
import { pictureChanged, setStatus, showGraphics, showText } from './display.js'
import { asking, takeKey } from './keys.js'
import { state } from './page_state.js'

export const page = {
  ...controlCalls,
  clockMs: pageClock,
  wallMs: wallClock,
  displayMs: displayClock,
  clockReaches,
  yieldNow,
  nextKey: (untilDisplayMs) => {
    suspended()
    if (state.questionMs === null) {
      state.questionMs = performance.now()
      // The question is up: the music player loads while it is read, once
      // the question is on the screen (an audio context takes a while to make).
      requestAnimationFrame(() => setTimeout(() => sound.prepare(), 0))
    }
    asking()
    return keyOrDisplay(untilDisplayMs)
  },
  takeKey,
  noteKey: (character, scan, atNs) => state.keys.push({ character, scan, atNs }),
  noteLateness: (ms) => {
    const l = state.lateness
    l.count++
    l.sumMs += ms
    l.maxMs = Math.max(l.maxMs, ms)
  },
  timeOfDayHundredths: () => {
    const d = new Date()
    state.timeOfDay =
      ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 + Math.floor(d.getMilliseconds() / 10)
    return state.timeOfDay
  },
  // rgba is where the picture lies in the program's memory, the scaler's own
  // source (0: the same picture again).
  presentPicture: (rgba, frame) => {
    state.shownFrame = frame
    pictureChanged(rgba !== 0)
  },
  showGraphics,
  presentText: showText,
  pushSound: (samples, first) => {
    state.soundSamples = first + samples.length
    sound.push(samples, first)
  },
  // Whether the page records the run: then the program hands it the hash of
  // every frame and of the console (a scripted run's test hooks take them).
  recordsRun: false,
  noteFrame: () => {},
  notePart: (name, frame) => state.parts.push({ name, frame }),
  noteConsole: () => {},
  musicChosen: (on) => {
    if (!on) sound.close()
  },
  musicStarted: (code, atMs) => {
    state.music.starts++
    if (code === 0) sound.expectSound(atMs)
    if (code !== 0) {
      state.music.failures.push(code)
      setStatus(`The music could not be loaded (error ${code}); the show goes on without it.`)
    }
  },
  programEnded: (code) => {
    suspended()
    state.exitCode = code
    state.phase = 'ended'
    setStatus(`The program ended (exit code ${code}).`)
  },
}

