// @ts-check
// The person's keys for the program: the keyboard on the screen, the touch
// screen's keys and taps, and fullscreen.
import { sound, eventAt, keyCame } from './clock.js'
import { viewerKey } from './controls.js'
import { screenBox } from './display.js'
import { pageElement } from './elements.js'
import { state } from './page_state.js'

const keys = {
  pending: [], // {character, scan, atMs}: not yet taken by the program
  asking: false, // the program waits for a key
  scripted: false, // the program gets only the keys queued for it
}

// A touch screen has no Escape key: a tap on the screen is it.
const touch = matchMedia('(pointer: coarse)').matches
export const kHowTo = touch
  ? 'Y: with music, N: without. A tap on the screen during the show ends it.'
  : 'Y: with music, N: without, Escape: leave. Escape during the show ends it.'

// The program gets these keys, at atMs of the show's clock, and no others.
export function scriptKeys(script) {
  keys.scripted = true
  keys.pending.push(...script)
}

function pressKey(character, scan, timeStamp) {
  if (state.phase !== 'running' || keys.scripted) return
  keys.pending.push({ character, scan, atMs: eventAt(timeStamp) })
  keyCame()
}

// The oldest key the program has not taken, or null.
export function takeKey() {
  if (keys.asking) {
    keys.asking = false
    document.body.classList.remove('asking')
  }
  return keys.pending.shift() || null
}

// The program waits for a key (the page shows the touch screen's keys).
export function asking() {
  if (keys.asking) return
  keys.asking = true
  document.body.classList.add('asking')
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {})
  else if (screenBox.requestFullscreen) screenBox.requestFullscreen().catch(() => {})
}

export function listenForKeys() {
  // Keys go to the program only while the screen has the focus (it has it
  // from the start, and a click on it gives it back): on the controls Tab,
  // Enter and Space do what they do on any page.
  screenBox.addEventListener('keydown', (e) => {
    // Any key is a gesture the audio may start on.
    sound.unlock()
    if (e.key === 'Enter' && e.altKey) {
      e.preventDefault()
      toggleFullscreen()
      return
    }
    if (e.ctrlKey || e.metaKey || e.altKey || e.repeat) return
    // The viewer's keys are the page's: the show ignores them.
    if (state.phase === 'running' && viewerKey(e)) {
      e.preventDefault()
      return
    }
    if (e.key === 'Escape') pressKey(27, 1, e.timeStamp)
    else if (e.key === 'Enter') pressKey(13, 28, e.timeStamp)
    else if (e.key.length === 1 && e.key.charCodeAt(0) < 127) pressKey(e.key.charCodeAt(0), 0, e.timeStamp)
    else return
    e.preventDefault()
  })
  for (const button of pageElement('touch-keys', HTMLElement).querySelectorAll('button')) {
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
  pageElement('fullscreen', HTMLButtonElement).addEventListener('click', toggleFullscreen)
}
