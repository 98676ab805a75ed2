// The page around the program (preview.js / preview.wasm): it fetches the data
// set into the program's in-memory files, gives it the page's clock on every
// animation frame (the audio clock while that runs), its keys, and shows what
// it draws and plays.
import { SoundOut } from './music.js'

const kDataFiles = ['preview.gfx', 'preview1.sfx', 'preview2.sfx', 'preview3.sfx']

// CP437's upper half, for the console's text in the page (the canvas shows
// the real glyphs).
const kCp437High =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0'

// What the page saw, for the person's status line, the tests and the benchmark.
const state = {
  phase: 'loading', // loading, running, ended
  exitCode: null,
  graphics: false,
  shownFrame: -1, // the frame on the picture canvas
  keys: [], // keys as the program took them: {character, scan, atNs}
  timeOfDay: null, // hundredths since midnight the program started with
  compiledMs: null, // page time (performance.now) when the program was compiled
  loadedMs: null, // page time when the program started
  questionMs: null, // page time when the program first waited for a key
  textRows: [],
  // The sound: module starts and load failures (codes), what the audio
  // context did, samples played on time and late (silence) in the worklet.
  music: { state: null, closed: false, contextRan: false, starts: 0, failures: [], errors: [], playedSamples: 0, lateSamples: 0, leadMs: 0 },
  soundSamples: 0, // of the soundtrack handed over by the program
  soundtrack: null, // every piece of it, when the page's address asks to record it (?record)
  lateness: { count: 0, sumMs: 0, maxMs: 0 }, // retrace waits, by the page's clock
  programMs: 0, // time the program ran (between its waits)
}
window.preview = state
// Sends the show seconds ahead, as if the tab had been hidden that long: it
// catches up at once (the music does not). For tests, and to see the end
// without waiting for it.
state.skipAhead = (seconds) => {
  if (!sound.skip(seconds * 1000)) frameClockBase += seconds * 1000
}
// The display's clock in seconds (what is seen and heard), as of the latest
// animation frame.
state.showSeconds = () => displayClock() / 1000
// A timed run (?timeline=SECONDS, for the real-time tests): the page keeps
// the display's clock at every animation frame and every frame it put up
// (with the animation frame it went up at), and the worklet what it played
// of the soundtrack's first SECONDS.
const kTimelineSeconds = Number(new URLSearchParams(location.search).get('timeline')) || 0
state.parts = [] // {name, frame}: the parts of the show as they began
if (kTimelineSeconds > 0) {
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
// A scripted run (?run=KEYS, for the tests): the show's clock moves as fast as
// the program waits, the keys are KEY@MS on that clock (y@0,esc@200000), and
// the page records every frame's hash, the parts, the console and the sound.
const kScript = new URLSearchParams(location.search).get('run')
const scripted = kScript !== null
let scriptedYieldMs = 0
if (scripted) {
  state.soundtrack = []
  state.record = { frames: [], parts: [], console: null }
}

const screenBox = document.getElementById('screen')
const display = document.getElementById('display')
const displayContext = display.getContext('2d', { alpha: false })
const consoleText = document.getElementById('console-text')
const statusLine = document.getElementById('status')

// The picture (320x200, the frame as scanned out) and the text screen
// (640x400) are drawn here first, then scaled onto the display.
function offscreen(width, height) {
  const canvas = document.createElement('canvas')
  canvas.width = width
  canvas.height = height
  const context = canvas.getContext('2d', { alpha: false })
  return { canvas, context, image: context.createImageData(width, height) }
}
const picture = offscreen(320, 200)
const text = offscreen(640, 400)
picture.canvas.id = 'picture'
// The picture stays in the program's memory, where the scaler reads it; the
// canvas is filled only when something (a test) looks at it.
let pictureStale = false
Object.defineProperty(state, 'pictureCanvas', {
  get() {
    if (pictureStale && program) {
      const at = program._preview_scale_source()
      picture.image.data.set(program.HEAPU8.subarray(at, at + 320 * 200 * 4))
      picture.context.putImageData(picture.image, 0, 0)
      pictureStale = false
    }
    return picture.canvas
  },
})

let program = null // the program's module, once it runs

// The picture goes through the desktop window's sharp scaling in the program,
// to the screen's size in device pixels, and the browser shows the canvas one
// to one: a canvas the browser scales costs it several times the program's
// own work on every changed frame where it draws in software.
let displayHoldsPicture = false // else the text screen, or nothing yet
let textShown = false // the program has put something on the text screen
function drawPicture(boxWidth, boxHeight) {
  let whole = !displayHoldsPicture
  if (display.width !== boxWidth || display.height !== boxHeight) {
    display.width = boxWidth
    display.height = boxHeight
    whole = true
  }
  display.classList.remove('whole')
  displayHoldsPicture = true
  const spans = program._preview_scale_picture(boxWidth, boxHeight, whole ? 1 : 0)
  if (spans === 0) return
  // Views of the program's memory, taken after the call (it may have grown).
  const at = program._preview_scale_pixels()
  const pixels = new ImageData(new Uint8ClampedArray(program.HEAPU8.buffer, at, boxWidth * boxHeight * 4), boxWidth, boxHeight)
  const rects = new Int32Array(program.HEAPU8.buffer, program._preview_scale_spans(), spans * 4)
  // Only what changed: the canvas (and the screen) redraw only that.
  for (let i = 0; i < 4 * spans; i += 4) {
    const [top, bottom, left, right] = rects.subarray(i, i + 4)
    displayContext.putImageData(pixels, 0, 0, left, top, right - left, bottom - top)
  }
}

// The text screen grows by the smallest whole numbers that cover the screen's
// device pixels, with hard edges, and the browser shrinks that smoothly to the
// screen, so every character cell gets the same area (it changes seldom).
function drawDisplay() {
  const ratio = window.devicePixelRatio || 1
  const boxWidth = Math.max(1, Math.round(screenBox.clientWidth * ratio))
  const boxHeight = Math.max(1, Math.round(screenBox.clientHeight * ratio))
  if (state.graphics && program) {
    drawPicture(boxWidth, boxHeight)
    return
  }
  // Nothing to show yet: the empty screen is black as it is.
  if (!state.graphics && !textShown) return
  const source = state.graphics ? picture : text
  displayHoldsPicture = false
  const sw = source.canvas.width
  const sh = source.canvas.height
  // Each axis on its own: the 320x200 mode's pixels are taller than wide.
  const kx = Math.max(1, Math.ceil(boxWidth / sw))
  const ky = Math.max(1, Math.ceil(boxHeight / sh))
  if (display.width !== sw * kx || display.height !== sh * ky) {
    display.width = sw * kx
    display.height = sh * ky
  }
  display.classList.toggle('whole', kx === 1 && ky === 1)
  displayContext.imageSmoothingEnabled = false
  displayContext.drawImage(source.canvas, 0, 0, display.width, display.height)
}
new ResizeObserver(drawDisplay).observe(screenBox)

// What the program shows goes on the canvas at once; in a scripted run, which
// hands over frames far faster than the screen shows them, at most once per
// animation frame (WebKitGTK gives up on a page whose canvas is drawn
// thousands of times between two).
let drawPending = false
function showDisplay() {
  if (!scripted) {
    drawDisplay()
    return
  }
  if (drawPending) return
  drawPending = true
  requestAnimationFrame(() => {
    drawPending = false
    drawDisplay()
  })
}

function decodeRow(chars, row) {
  let s = ''
  for (let c = 0; c < 80; ++c) {
    const b = chars[row * 80 + c]
    s += b >= 128 ? kCp437High[b - 128] : b >= 32 && b < 127 ? String.fromCharCode(b) : ' '
  }
  return s.replace(/\s+$/, '')
}

function setStatus(s) {
  statusLine.textContent = s
}

// A touch screen has no Escape key: a tap on the screen is it.
const touch = matchMedia('(pointer: coarse)').matches
const kHowTo = touch
  ? 'Y: with music, N: without. A tap on the screen during the show ends it.'
  : 'Y: with music, N: without, Escape: leave. Escape during the show ends it.'


// ---- Time ------------------------------------------------------------------
let startMs = 0 // performance.now() when the program started
let clockMs = 0 // the show's clock as of the latest animation frame
// Without the audio clock the show's clock is the page's time since
// frameClockPerf plus frameClockBase.
let frameClockBase = 0
let frameClockPerf = 0
let frameWaiters = []
let keyWaiters = []
let ticking = false
let resumedMs = null // when the program last got control

// Every wait of the program starts here and ends in resume.
function suspended() {
  if (resumedMs !== null) state.programMs += performance.now() - resumedMs
  resumedMs = null
}
function resume(resolve) {
  return () => {
    resumedMs = performance.now()
    resolve()
  }
}

// The show's clock (ms), as of the latest animation frame.
function pageClock() {
  return clockMs
}
// What is seen and heard: the show's clock less the lead (a scripted run
// has none: its clock moves only with the program).
// It never goes back, though the lead may grow before the show's clock moves.
let displayMs = -Infinity
function displayClock() {
  displayMs = Math.max(displayMs, scripted ? clockMs : sound.displayMs(clockMs))
  return displayMs
}
// The show's clock at page time perfMs.
function clockAt(perfMs) {
  const audio = sound.showMsAt(perfMs)
  return audio !== null ? audio : frameClockBase + (perfMs - frameClockPerf)
}

function tick(ts) {
  if (!scripted) clockMs = Math.max(clockMs, clockAt(ts))
  if (state.timeline) state.timeline.ticks.push(displayClock())
  const due = (w) => w.untilMs <= (w.display ? displayClock() : clockMs)
  const ready = frameWaiters.filter(due)
  if (ready.length) {
    frameWaiters = frameWaiters.filter((w) => !due(w))
    for (const w of ready) w.resolve()
  }
  if (state.phase === 'running') requestAnimationFrame(tick)
  else ticking = false
}

function startTicking() {
  if (ticking) return
  ticking = true
  requestAnimationFrame(tick)
}

const channel = new MessageChannel()
let yieldWaiters = []
channel.port1.onmessage = () => {
  const waiting = yieldWaiters
  yieldWaiters = []
  for (const resolve of waiting) resolve()
}

// ---- Keys ------------------------------------------------------------------
const pendingKeys = []
let asking = false

function pressKey(character, scan, timeStamp) {
  if (state.phase !== 'running' || scripted) return
  pendingKeys.push({ character, scan, atMs: Math.max(clockMs, clockAt(timeStamp)) })
  const waiting = keyWaiters
  keyWaiters = []
  for (const resolve of waiting) resolve()
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {})
  else if (screenBox.requestFullscreen) screenBox.requestFullscreen().catch(() => {})
}

const sound = new SoundOut(state.music, (s) => setStatus(s), kTimelineSeconds)
// The audio clock takes over (on) or gives back (off) the show's clock: the
// show goes on from where it is.
sound.onClockChange = (on) => {
  const now = performance.now()
  const at = Math.max(clockMs, clockAt(now))
  if (!on) {
    frameClockBase = at
    frameClockPerf = now
  }
  return at
}

// Keys go to the program only while the screen has the focus (it has it from
// the start, and a click on it gives it back): on the controls Tab, Enter
// and Space do what they do on any page.
screenBox.addEventListener('keydown', (e) => {
  // Any key is a gesture the audio may start on.
  sound.unlock()
  if (e.key === 'Enter' && e.altKey) {
    e.preventDefault()
    toggleFullscreen()
    return
  }
  if (e.ctrlKey || e.metaKey || e.altKey || e.repeat) return
  if (e.key === 'Escape') pressKey(27, 1, e.timeStamp)
  else if (e.key === 'Enter') pressKey(13, 28, e.timeStamp)
  else if (e.key.length === 1 && e.key.charCodeAt(0) < 127) pressKey(e.key.charCodeAt(0), 0, e.timeStamp)
  else return
  e.preventDefault()
})
for (const button of document.querySelectorAll('#touch-keys button')) {
  button.addEventListener('click', (e) => {
    sound.unlock()
    pressKey(button.dataset.key.charCodeAt(0), 0, e.timeStamp)
  })
}
// A tap on the screen is the Escape key.
screenBox.addEventListener('pointerup', (e) => {
  if (e.pointerType === 'mouse') return
  sound.unlock()
  pressKey(27, 1, e.timeStamp)
})
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen)

// ---- What the program calls (page_bridge.cpp) ------------------------------
const page = {
  clockMs: pageClock,
  wallMs: () => performance.now() - startMs,
  displayMs: displayClock,
  clockReaches: (untilMs, untilDisplayMs = -1) => {
    suspended()
    if (scripted) {
      clockMs = Math.max(clockMs, untilMs)
      // A timer now and then, so that the page still renders and answers
      // (a driver takes a page that never does for hung).
      if (performance.now() - scriptedYieldMs < 50) return page.yieldNow()
      scriptedYieldMs = performance.now()
      return new Promise((resolve) => setTimeout(resume(resolve), 0))
    }
    return new Promise((resolve) => {
      // Whichever comes first.
      let done = false
      const once = resume(() => {
        if (done) return
        done = true
        frameWaiters = frameWaiters.filter((w) => w.resolve !== once)
        resolve()
      })
      frameWaiters.push({ untilMs, display: false, resolve: once })
      if (untilDisplayMs >= 0) frameWaiters.push({ untilMs: untilDisplayMs, display: true, resolve: once })
    })
  },
  yieldNow: () => {
    suspended()
    return new Promise((resolve) => {
      yieldWaiters.push(resume(resolve))
      channel.port2.postMessage(0)
    })
  },
  nextKey: (untilDisplayMs) => {
    suspended()
    if (scripted) {
      // Every key of the script is already in; only the clock can move.
      if (untilDisplayMs >= 0) return page.clockReaches(untilDisplayMs)
      state.record.waitsForKey = true
      return new Promise(() => {})
    }
    if (state.questionMs === null) {
      state.questionMs = performance.now()
      // The question is up: the music player loads while it is read, once
      // the question is on the screen (an audio context takes a while to make).
      requestAnimationFrame(() => setTimeout(() => sound.prepare(), 0))
    }
    if (!asking) {
      asking = true
      document.body.classList.add('asking')
    }
    return new Promise((resolve) => {
      // Whichever comes first: a key, or the display reaching untilDisplayMs.
      let done = false
      const once = resume(() => {
        if (done) return
        done = true
        frameWaiters = frameWaiters.filter((w) => w.resolve !== once)
        keyWaiters = keyWaiters.filter((k) => k !== once)
        resolve()
      })
      keyWaiters.push(once)
      if (untilDisplayMs >= 0) frameWaiters.push({ untilMs: untilDisplayMs, display: true, resolve: once })
    })
  },
  takeKey: () => {
    if (asking) {
      asking = false
      document.body.classList.remove('asking')
    }
    return pendingKeys.shift() || null
  },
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
    if (state.timeline) state.timeline.shown.push([frame, state.timeline.ticks.length - 1, rgba ? 1 : 0])
    if (!rgba) return
    pictureStale = true
    if (state.graphics) showDisplay()
  },
  showGraphics: (on) => {
    state.graphics = on
    document.body.classList.toggle('text-mode', !on)
    showDisplay()
  },
  presentText: (rgba, chars) => {
    textShown = true
    text.image.data.set(rgba)
    text.context.putImageData(text.image, 0, 0)
    state.textRows = []
    for (let r = 0; r < 25; ++r) state.textRows.push(decodeRow(chars, r))
    consoleText.textContent = state.textRows.join('\n').replace(/\s+$/, '')
    if (!state.graphics) showDisplay()
  },
  pushSound: (samples, first) => {
    state.soundSamples = first + samples.length
    if (state.soundtrack) state.soundtrack.push(samples.slice())
    sound.push(samples, first)
  },
  recordsRun: scripted,
  noteFrame: (frame, hash) => state.record.frames.push(hash === null ? `frame ${frame} text` : `frame ${frame} ${hash}`),
  notePart: (name, frame) => {
    state.parts.push({ name, frame })
    if (state.record) state.record.parts.push(`part ${name.replace(/ /g, '_')} ${frame}`)
  },
  noteConsole: (hash) => {
    state.record.console = `console ${hash}`
  },
  musicChosen: (on) => {
    if (!on) sound.close()
  },
  musicStarted: (code, atMs) => {
    state.music.starts++
    if (code === 0 && !scripted) sound.expectSound(atMs)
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

// ---- Start -----------------------------------------------------------------
// A download the server stops sending for this long is given up (?stall=MS
// sets it, for the tests).
const kStallMs = Number(new URLSearchParams(location.search).get('stall')) || 20000

// The program's and the data set's names as published (the build names them
// by their contents); a file not listed is published as it is named.
const kPublished = JSON.parse(document.getElementById('site-files')?.textContent || '{}')

// Why a download failed, in words for the status line.
class LoadError extends Error {}

// The whole file of that name, or null when the server does not have it
// (404); any other failure (another HTTP status, a download cut off or
// stalled) is a LoadError with the reason, told by the file's own name.
// streamTo, if given, gets a copy of the body as it arrives. again: the
// bytes that came first were not what the file's name says (a file cut short
// while the site was copied, kept by the browser): asked for past the
// browser's cache and its preloads (Chromium hands a preloaded response to a
// later fetch of the same URL whatever its cache mode).
async function fetchWhole(name, streamTo = null, again = false) {
  const url = (kPublished[name] || name) + (again ? '?again' : '')
  const abort = new AbortController()
  let timer = null
  const stalled = () => {
    clearTimeout(timer)
    timer = setTimeout(() => abort.abort(), kStallMs)
  }
  stalled()
  try {
    let response
    try {
      // Past the browser's cache unless that holds what the server has: a
      // file named by its contents may be kept there for good, even one
      // that was cut short while the site was copied.
      response = await fetch(url, { signal: abort.signal, cache: again ? 'reload' : 'no-cache' })
    } catch (e) {
      throw new LoadError(abort.signal.aborted ? `${name}: the server sent nothing for ${kStallMs / 1000} s` : `${name}: ${e.message}`)
    }
    if (response.status === 404) return null
    if (!response.ok) throw new LoadError(`${name}: the server answered ${response.status} ${response.statusText}`.trim())
    let body = response.body
    if (streamTo) {
      const [copy, rest] = body.tee()
      streamTo(copy)
      body = rest
    }
    const reader = body.getReader()
    const parts = []
    let size = 0
    for (;;) {
      stalled()
      let chunk
      try {
        chunk = await reader.read()
      } catch {
        throw new LoadError(
          abort.signal.aborted
            ? `${name}: the download stopped (nothing for ${kStallMs / 1000} s after ${size} bytes)`
            : `${name}: the download was cut off after ${size} bytes`,
        )
      }
      if (chunk.done) break
      parts.push(chunk.value)
      size += chunk.value.length
    }
    const whole = new Uint8Array(size)
    let at = 0
    for (const p of parts) {
      whole.set(p, at)
      at += p.length
    }
    return whole
  } finally {
    clearTimeout(timer)
  }
}

// Whether bytes are what the published name of that file says (its name
// holds the first 16 hex digits of their SHA-256); true for a file not
// named so, a file the server does not have, or where the browser gives no
// digests (a page not served securely).
async function asNamed(name, bytes) {
  const digest = /\.([0-9a-f]{16})\.[a-z0-9]+$/.exec(kPublished[name] || '')
  if (!digest || bytes === null || !globalThis.crypto?.subtle) return true
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))
  return Array.from(hash.subarray(0, 8), (b) => b.toString(16).padStart(2, '0')).join('') === digest[1]
}

// What index.html's script got while the page loaded (a promise), as
// {value}, or null when that did not work. A file that has sent nothing for
// kStallMs (index.html notes when each last sent something) is a LoadError,
// as one fetched here is: it is not asked for again, which would double the
// wait; one all in is waited for (the program may still compile). Anything
// index.html does not note, not there after kStallMs, is null.
function early(got, name = null) {
  if (!got) return Promise.resolve(null)
  const heard = name && kEarly.heard?.[name]
  let timer = null
  const stalled = new Promise((resolve, reject) => {
    const check = () => {
      if (heard?.done) return
      const quiet = heard ? performance.now() - heard.at : kStallMs
      if (quiet < kStallMs) {
        timer = setTimeout(check, kStallMs - quiet)
      } else if (!heard) {
        resolve(null)
      } else {
        const seconds = kStallMs / 1000
        reject(
          new LoadError(
            heard.answered
              ? `${name}: the download stopped (nothing for ${seconds} s after ${heard.bytes} bytes)`
              : `${name}: the server sent nothing for ${seconds} s`,
          ),
        )
      }
    }
    timer = setTimeout(check, heard ? 0 : kStallMs)
  })
  return Promise.race([got.then((value) => ({ value }), () => null), stalled]).finally(() => clearTimeout(timer))
}
const kEarly = window.previewEarly || { files: {} }

// The program fetched here, compiled as it arrives.
function compiledHere() {
  let compiling = null
  const streamed = WebAssembly.compileStreaming
    ? (stream) => {
        compiling = WebAssembly.compileStreaming(new Response(stream, { headers: { 'Content-Type': 'application/wasm' } }))
        compiling.catch(() => {}) // a download cut off is told by fetchWhole
      }
    : null
  return fetchWhole('preview.wasm', streamed).then((wasm) => {
    if (!wasm) throw new LoadError('preview.wasm: the server does not have it')
    return compiling || WebAssembly.compile(wasm)
  })
}

// Why the program's glue (preview.js, a classic script before this one) did
// not give the program, as a LoadError that names the file.
async function glueMissing() {
  const bytes = await fetchWhole('preview.js').catch((e) => e)
  if (bytes instanceof Error) return bytes instanceof LoadError ? bytes : new LoadError(`preview.js: ${bytes.message}`)
  if (bytes === null) return new LoadError('preview.js: the server does not have it')
  if (!(await asNamed('preview.js', bytes))) {
    return new LoadError(`preview.js: its ${bytes.length} bytes are not the file its name says (cut short or changed)`)
  }
  return new LoadError('preview.js: it does not start the program (it is not this site\'s)')
}

async function start() {
  // The data set downloads while the program compiles.
  const compiled = early(kEarly.compiled, 'preview.wasm')
    .then((got) => (got ? got.value : compiledHere()))
    .then((m) => {
      state.compiledMs = performance.now()
      return m
    })
  const download = Promise.all(
    kDataFiles.map((n) =>
      early(kEarly.files[`data/${n}`], `data/${n}`).then(async (got) =>
        !got ? fetchWhole(`data/${n}`) : (await asNamed(`data/${n}`, got.value)) ? got.value : fetchWhole(`data/${n}`, null, true),
      ),
    ),
  )
  download.catch(() => {}) // told below, once the program is ready for it
  // The program's glue readies itself while the program compiles and the
  // data set is still arriving; a compile or instantiation that fails ends
  // the wait.
  let instantiated = null
  if (typeof PreviewProgram !== 'function') throw await glueMissing()
  // eslint-disable-next-line no-undef
  const ready = PreviewProgram({
    page,
    instantiateWasm: (imports, received) => {
      instantiated = compiled.then((wasmModule) =>
        WebAssembly.instantiate(wasmModule, imports).then((instance) => received(instance, wasmModule)),
      )
      instantiated.catch(() => {}) // told by the race below
      return {}
    },
    print: (s) => console.log(s),
    printErr: (s) => console.warn(s),
  })
  const module = await Promise.race([ready, (instantiated || compiled).then(() => ready)])
  const files = await download
  // A file the server does not have is simply absent: the program's own
  // start-up check reports it, as on a PC.
  program = module
  if (scripted) state.program = module
  program.FS.mkdir('/data')
  kDataFiles.forEach((name, i) => {
    if (files[i]) program.FS.writeFile(`/data/${name}`, files[i])
  })
  setStatus(kHowTo)
  screenBox.focus()
  if (scripted) {
    const names = { esc: [27, 1], enter: [13, 28] }
    for (const k of kScript.split(',').filter((k) => k)) {
      const [name, at] = k.split('@')
      const [character, scan] = names[name] || [name.charCodeAt(0), 0]
      pendingKeys.push({ character, scan, atMs: Number(at) })
    }
    state.dataFiles = files
  }
  startMs = performance.now()
  frameClockPerf = startMs
  state.loadedMs = startMs
  state.phase = 'running'
  startTicking()
  resumedMs = performance.now()
  program.callMain([])
}

// After one visit the page plays offline (sw.js); a scripted run leaves the
// browser as it found it.
if ('serviceWorker' in navigator && !scripted) {
  navigator.serviceWorker.register('sw.js').catch((e) => console.warn(`no offline copy: ${e}`))
}

start().catch((e) => {
  state.phase = 'ended'
  state.loadError = e instanceof LoadError ? e.message : String(e)
  setStatus(e instanceof LoadError ? `The page could not load ${e.message}.` : `The page could not start the program: ${e}`)
})
