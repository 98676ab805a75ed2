// @ts-check
// The show's time in the page: the show's clock (the audio clock while that
// runs, else the page's own), the display's clock (what is seen and heard),
// the animation frames that move them, and the program's waits on them.
import { SoundOut } from './music.js'
import { setHidden, setStatus } from './display.js'
import { address, state } from './page_state.js'

export const sound = new SoundOut(state.music, (s) => setStatus(s), address.timelineSeconds)

const clock = {
  startMs: 0, // performance.now() when the program started
  showMs: 0, // the show's clock as of the latest animation frame
  // Without the audio clock the show's clock is the page's time since
  // framePerf plus frameBase.
  frameBase: 0,
  framePerf: 0,
  // What is seen and heard never goes back, though the lead may grow
  // before the show's clock moves.
  displayMs: -Infinity,
  frameWaiters: [], // {untilMs, display, resolve}
  keyWaiters: [],
  yieldWaiters: [],
  ticking: false,
  resumedMs: null, // when the program last got control
  byProgram: false, // the show's clock moves only as the program waits (a scripted run)
  onTick: null, // called on every animation frame, once the clocks moved
  heldAt: null, // paused: the show's clock stands here
  hidden: false, // no animation frames come (a hidden tab): a timer and the music's beats move the clocks
  hiddenTimer: null,
}

// While hidden, how often the timer moves the clocks (well within the
// sound's lead; a browser may make it less often).
const kHiddenTickMs = 10

// Every wait of the program starts here and ends in resume.
export function suspended() {
  if (clock.resumedMs !== null) state.programMs += performance.now() - clock.resumedMs
  clock.resumedMs = null
}
export function resume(resolve) {
  return () => {
    clock.resumedMs = performance.now()
    resolve()
  }
}

// The show's clock (ms), as of the latest animation frame.
export function pageClock() {
  return clock.showMs
}
// Page time since the program started (ms).
export function wallClock() {
  return performance.now() - clock.startMs
}
// What is seen and heard: the show's clock less the lead (a clock run by
// the program has none).
export function displayClock() {
  clock.displayMs = Math.max(clock.displayMs, clock.byProgram ? clock.showMs : sound.displayMs(clock.showMs))
  return clock.displayMs
}
// The show's clock at page time perfMs.
function clockAt(perfMs) {
  if (clock.heldAt !== null) return clock.heldAt
  const audio = sound.showMsAt(perfMs)
  return audio !== null ? audio : clock.frameBase + (perfMs - clock.framePerf)
}
// The show's clock for an event at page time perfMs: never before what the
// program has already seen.
export function eventAt(perfMs) {
  return Math.max(clock.showMs, clockAt(perfMs))
}

// The clocks move to page time ts, and the waits they end are over.
function advance(ts) {
  if (!clock.byProgram) clock.showMs = Math.max(clock.showMs, clockAt(ts))
  if (clock.onTick) clock.onTick()
  const due = (w) => w.untilMs <= (w.display ? displayClock() : clock.showMs)
  const ready = clock.frameWaiters.filter(due)
  if (ready.length) {
    clock.frameWaiters = clock.frameWaiters.filter((w) => !due(w))
    for (const w of ready) w.resolve()
  }
}

function tick(ts) {
  if (!clock.hidden) advance(ts)
  if (state.phase === 'running') requestAnimationFrame(tick)
  else clock.ticking = false
}

// A hidden tab gets no animation frames, and the show would wait, its music
// silent, until it is shown again: while hidden a timer and the worklet's
// beats (a browser may slow a hidden tab's timers, not its audio) move the
// clocks instead, and nothing is drawn.
function hiddenTick() {
  clock.hiddenTimer = null
  if (!clock.hidden || state.phase !== 'running') return
  advance(performance.now())
  clock.hiddenTimer = setTimeout(hiddenTick, kHiddenTickMs)
}
sound.onBeat = () => {
  if (clock.hidden && state.phase === 'running') advance(performance.now())
}
export function setPageHidden(on) {
  if (on === clock.hidden) return
  clock.hidden = on
  setHidden(on)
  sound.beats(on)
  if (on && clock.hiddenTimer === null) hiddenTick()
}
document.addEventListener('visibilitychange', () => setPageHidden(document.hidden))

// The show's clock starts now (the program starts).
export function startClock() {
  clock.startMs = performance.now()
  clock.framePerf = clock.startMs
  state.loadedMs = clock.startMs
  if (document.hidden) setPageHidden(true)
  if (clock.ticking) return
  clock.ticking = true
  requestAnimationFrame(tick)
}

// From now on the show's clock moves only by advanceTo, as fast as the
// program waits, and nothing is held back for the sound.
export function runByProgram() {
  clock.byProgram = true
}
// fn is called on every animation frame, once the clocks moved.
export function watchTicks(fn) {
  clock.onTick = fn
}
export function advanceTo(ms) {
  clock.showMs = Math.max(clock.showMs, ms)
}

// The audio clock takes over (on) or gives back (off) the show's clock: the
// show goes on from where it is.
sound.onClockChange = (on) => {
  const now = performance.now()
  const at = eventAt(now)
  if (!on) {
    clock.frameBase = at
    clock.framePerf = now
  }
  return at
}

// Sends the show seconds ahead, as if the tab had been hidden that long: it
// catches up at once (the music does not).
export function skipAhead(seconds) {
  if (!sound.skip(seconds * 1000)) clock.frameBase += seconds * 1000
}

// The pause: the show's clock stands still, and with it every wait of the
// program's (the picture stays; the sound is held by the worklet).
export function holdClock() {
  if (clock.heldAt === null) clock.heldAt = eventAt(performance.now())
}
// The pause ends: the show goes on from where it stood (the audio clock
// has left the held time out by now).
export function releaseClock() {
  if (clock.heldAt === null) return
  clock.frameBase = clock.heldAt
  clock.framePerf = performance.now()
  clock.heldAt = null
}
// A jump landed at atMs of the show's time: the clock goes on from there.
export function moveClockTo(atMs) {
  const ahead = atMs - eventAt(performance.now())
  if (ahead > 0) skipAhead(ahead / 1000)
  clock.showMs = Math.max(clock.showMs, atMs)
}

const channel = new MessageChannel()
channel.port1.onmessage = () => {
  const waiting = clock.yieldWaiters
  clock.yieldWaiters = []
  for (const resolve of waiting) resolve()
}

// The program gives the page a turn (its events, its drawing) and goes on.
export function yieldNow() {
  suspended()
  return new Promise((resolve) => {
    clock.yieldWaiters.push(resume(resolve))
    channel.port2.postMessage(0)
  })
}

// Until the first of the clocks' marks ({untilMs, display}: on the show's
// or the display's clock) or, with forKey, a key.
function firstOf(marks, forKey) {
  return new Promise((resolve) => {
    // Two marks may be due on one animation frame: the wait ends once.
    let done = false
    const once = resume(() => {
      if (done) return
      done = true
      clock.frameWaiters = clock.frameWaiters.filter((w) => w.resolve !== once)
      clock.keyWaiters = clock.keyWaiters.filter((k) => k !== once)
      resolve()
    })
    for (const mark of marks) clock.frameWaiters.push({ ...mark, resolve: once })
    if (forKey) clock.keyWaiters.push(once)
  })
}
const displayMark = (untilDisplayMs) => (untilDisplayMs >= 0 ? [{ untilMs: untilDisplayMs, display: true }] : [])

// Until the show's clock reaches untilMs or the display's untilDisplayMs
// (unless negative), whichever comes first.
export function clockReaches(untilMs, untilDisplayMs = -1) {
  suspended()
  return firstOf([{ untilMs, display: false }, ...displayMark(untilDisplayMs)], false)
}

// Until a key comes or the display reaches untilDisplayMs (unless negative),
// whichever comes first.
export function keyOrDisplay(untilDisplayMs) {
  return firstOf(displayMark(untilDisplayMs), true)
}

// A key came: the waits for one end.
export function keyCame() {
  const waiting = clock.keyWaiters
  clock.keyWaiters = []
  for (const resolve of waiting) resolve()
}

// The program has control (it starts, or goes on after a wait of its own).
export function programResumed() {
  clock.resumedMs = performance.now()
}
