// @ts-check
// The viewer's controls, the page's own as fullscreen is: pause, the jumps to
// the next and the previous part, mute and volume, the screenshot. Their
// keys are ones the show ignores, and they never reach the program; the
// show's frames and samples stay as they are (the gain is the worklet's, on
// what goes to the speakers).
import { holdClock, keyCame, moveClockTo, releaseClock, sound } from './clock.js'
import { screenCanvases, setStatus } from './display.js'
import { pageElement } from './elements.js'
import { address, state } from './page_state.js'

const controls = { paused: false, muted: false, volume: 100, jumping: false }
state.controls = controls

const actions = [] // 'next', 'previous': jumps for the program to take
let resuming = false // a pause ends once the worklet has said where it held

const mark = pageElement('viewer-mark', HTMLElement)
const pauseButton = pageElement('pause', HTMLButtonElement)
const muteButton = pageElement('mute', HTMLButtonElement)
const volumeSlider = pageElement('volume', HTMLInputElement)

function showMark() {
  const says = controls.jumping ? 'jumping' : controls.paused ? 'paused' : ''
  mark.textContent = says
  mark.hidden = says === ''
  pauseButton.setAttribute('aria-pressed', String(controls.paused))
  muteButton.setAttribute('aria-pressed', String(controls.muted))
  volumeSlider.value = String(controls.volume)
}

// Only while the show runs in real time: a scripted run's clock is the
// program's own.
const usable = () => state.phase === 'running' && !address.scripted

async function togglePause() {
  // Not at the question: nothing moves there, and the sound's clock starts
  // on its answer.
  if (!usable() || controls.jumping || resuming || state.parts.length === 0) return
  if (!controls.paused) {
    holdClock()
    await sound.hold(true)
    controls.paused = true
  } else {
    // The clock goes on only once the audio clock leaves the held time out.
    resuming = true
    await sound.hold(false)
    releaseClock()
    resuming = false
    controls.paused = false
  }
  showMark()
}

function setGain() {
  sound.setGain(controls.muted ? 0 : controls.volume / 100)
  showMark()
}

function jump(action) {
  if (!usable() || controls.paused || controls.jumping) return
  actions.push(action)
  // A program waiting for a key takes it now.
  keyCame()
}

// Each download from a hidden frame of its own: WebKitGTK takes a link's
// download for the frame's navigation, and a second one in the same frame
// before the first has begun cancels it (only the 4:3 file came).
function download(blob, name) {
  const frame = document.createElement('iframe')
  frame.hidden = true
  document.body.append(frame)
  const inside = /** @type {Document} */ (frame.contentDocument)
  const link = inside.createElement('a')
  link.href = URL.createObjectURL(blob)
  link.download = name
  inside.body.append(link)
  link.click()
  setTimeout(() => {
    URL.revokeObjectURL(link.href)
    frame.remove()
  }, 10000)
}

// The frame on show as it is (the picture at 320x200, or the text screen at
// 640x400) and the screen as the page shows it, crisp at 4:3: two PNG
// downloads named with the time.
function screenshot() {
  if (state.phase === 'loading') return
  const d = new Date()
  const two = (n) => String(n).padStart(2, '0')
  const stamp =
    `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-` +
    `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}.${String(d.getMilliseconds()).padStart(3, '0')}`
  const { frame, screen } = screenCanvases()
  /** @type {[HTMLCanvasElement, string][]} */
  const named = [[frame, `preview-${stamp}.png`]]
  if (screen.width > 0 && screen.height > 0) named.push([screen, `preview-${stamp}-${screen.width}x${screen.height}.png`])
  for (const [canvas, name] of named) {
    canvas.toBlob((blob) => {
      if (!blob) {
        setStatus(`The screenshot ${name} could not be made.`)
        return
      }
      download(blob, name)
    }, 'image/png')
  }
}

// A key pressed on the screen: true when it is one of the viewer's (the
// caller then keeps it from the program).
export function viewerKey(e) {
  switch (e.key) {
    case 'Pause':
    case 'p':
    case 'P':
      togglePause()
      return true
    case 'm':
    case 'M':
    case 'AudioVolumeMute':
      controls.muted = !controls.muted
      setGain()
      return true
    case '+':
    case '=':
    case 'AudioVolumeUp':
      controls.volume = Math.min(100, controls.volume + 10)
      setGain()
      return true
    case '-':
    case 'AudioVolumeDown':
      controls.volume = Math.max(0, controls.volume - 10)
      setGain()
      return true
    case 'PageDown':
      jump('next')
      return true
    case 'PageUp':
      jump('previous')
      return true
    case 'F12':
      screenshot()
      return true
    default:
      return false
  }
}

// The footer's controls: the same as the keys.
export function listenForControls() {
  pauseButton.addEventListener('click', () => {
    sound.unlock()
    togglePause()
  })
  muteButton.addEventListener('click', () => {
    controls.muted = !controls.muted
    setGain()
  })
  volumeSlider.addEventListener('input', () => {
    controls.volume = Number(volumeSlider.value)
    setGain()
  })
  pageElement('screenshot', HTMLButtonElement).addEventListener('click', screenshot)
  showMark()
}

// ---- What the program calls (page_bridge.cpp) -------------------------------
export const controlCalls = {
  takeAction: () => actions.shift() || null,
  jumpBegins: () => {
    controls.jumping = true
    showMark()
  },
  jumpLanded: (atMs) => {
    moveClockTo(atMs)
    controls.jumping = false
    actions.length = 0
    showMark()
  },
  startRefused: (why) => {
    const choices = why.replace(/^bad --start \S+ /, '')
    setStatus(`?start=${address.start} is not a start point ${choices}: the show plays from its start.`)
  },
}
