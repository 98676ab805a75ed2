// @ts-check
// The screen in the page: the picture and the text screen the program draws,
// scaled onto the display canvas, the console's text for screen readers,
// and the status line.
import { pageElement } from './elements.js'
import { state } from './page_state.js'

// CP437's upper half, for the console's text in the page (the canvas shows
// the real glyphs).
const kCp437High =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0'

export const screenBox = pageElement('screen', HTMLElement)
const canvas = pageElement('display', HTMLCanvasElement)
const canvasContext = canvas.getContext('2d', { alpha: false })
const consoleText = pageElement('console-text', HTMLElement)
const statusLine = pageElement('status', HTMLElement)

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

const display = {
  program: null, // the program's module, whose scaler draws the picture
  // The picture stays in the program's memory, where the scaler reads it;
  // the canvas is filled only when something (a test) looks at it.
  pictureStale: false,
  holdsPicture: false, // else the text screen, or nothing yet
  textShown: false, // the program has put something on the text screen
  oncePerFrame: false, // drawn at most once per animation frame
  drawPending: false,
  hidden: false, // the page is not seen: nothing is drawn
}

export function setStatus(s) {
  statusLine.textContent = s
}

// What a screenshot takes: the frame on show (the picture at 320x200, or
// the text screen) and the screen as the page shows it.
export function screenCanvases() {
  return { frame: state.graphics ? pictureCanvas() : text.canvas, screen: canvas }
}

// From now on the picture is the program's.
export function showProgram(program) {
  display.program = program
}

// The picture canvas as the program's memory holds it now.
export function pictureCanvas() {
  if (display.pictureStale && display.program) {
    const program = display.program
    const at = program._preview_scale_source()
    picture.image.data.set(program.HEAPU8.subarray(at, at + 320 * 200 * 4))
    picture.context.putImageData(picture.image, 0, 0)
    display.pictureStale = false
  }
  return picture.canvas
}

// The picture goes through the desktop window's sharp scaling in the program,
// to the screen's size in device pixels, and the browser shows the canvas one
// to one: a canvas the browser scales costs it several times the program's
// own work on every changed frame where it draws in software.
function drawPicture(boxWidth, boxHeight) {
  const program = display.program
  let whole = !display.holdsPicture
  if (canvas.width !== boxWidth || canvas.height !== boxHeight) {
    canvas.width = boxWidth
    canvas.height = boxHeight
    whole = true
  }
  canvas.classList.remove('whole')
  display.holdsPicture = true
  const spans = program._preview_scale_picture(boxWidth, boxHeight, whole ? 1 : 0)
  if (spans === 0) return
  // Views of the program's memory, taken after the call (it may have grown).
  const at = program._preview_scale_pixels()
  const pixels = new ImageData(new Uint8ClampedArray(program.HEAPU8.buffer, at, boxWidth * boxHeight * 4), boxWidth, boxHeight)
  const rects = new Int32Array(program.HEAPU8.buffer, program._preview_scale_spans(), spans * 4)
  // Only what changed: the canvas (and the screen) redraw only that.
  for (let i = 0; i < 4 * spans; i += 4) {
    const [top, bottom, left, right] = rects.subarray(i, i + 4)
    canvasContext.putImageData(pixels, 0, 0, left, top, right - left, bottom - top)
  }
}

// The screen's size in device pixels as of its latest layout, taken when the
// browser lays it out (watchScreenSize), so that drawing does not ask for a
// layout of its own: the program draws the question just after the status
// line and the console's text changed, and reading the box's size there laid
// out the whole page once more before the question (1 to 2.4 ms in a trace).
const box = { width: 0, height: 0, ratio: 0 }
function measureBox() {
  box.ratio = window.devicePixelRatio || 1
  box.width = Math.max(1, Math.round(screenBox.clientWidth * box.ratio))
  box.height = Math.max(1, Math.round(screenBox.clientHeight * box.ratio))
}

// The text screen grows by the smallest whole numbers that cover the screen's
// device pixels, with hard edges, and the browser shrinks that smoothly to the
// screen, so every character cell gets the same area (it changes seldom).
function drawDisplay() {
  // Not laid out yet, or moved to a screen of another pixel density.
  if (box.width === 0 || box.ratio !== (window.devicePixelRatio || 1)) measureBox()
  const boxWidth = box.width
  const boxHeight = box.height
  if (state.graphics && display.program) {
    drawPicture(boxWidth, boxHeight)
    return
  }
  // Nothing to show yet: the empty screen is black as it is.
  if (!state.graphics && !display.textShown) return
  const source = state.graphics ? picture : text
  display.holdsPicture = false
  const sw = source.canvas.width
  const sh = source.canvas.height
  // Each axis on its own: the 320x200 mode's pixels are taller than wide.
  const kx = Math.max(1, Math.ceil(boxWidth / sw))
  const ky = Math.max(1, Math.ceil(boxHeight / sh))
  if (canvas.width !== sw * kx || canvas.height !== sh * ky) {
    canvas.width = sw * kx
    canvas.height = sh * ky
  }
  canvas.classList.toggle('whole', kx === 1 && ky === 1)
  canvasContext.imageSmoothingEnabled = false
  canvasContext.drawImage(source.canvas, 0, 0, canvas.width, canvas.height)
}

// What the program shows goes on the canvas at once, or at most once per
// animation frame when the program hands over frames far faster than the
// screen shows them (WebKitGTK gives up on a page whose canvas is drawn
// thousands of times between two).
export function drawOncePerFrame() {
  display.oncePerFrame = true
}
// A hidden page draws nothing; shown again, it draws the whole screen.
export function setHidden(on) {
  display.hidden = on
  if (on) return
  display.holdsPicture = false
  drawDisplay()
}
function showDisplay() {
  if (display.hidden) return
  if (!display.oncePerFrame) {
    drawDisplay()
    return
  }
  if (display.drawPending) return
  display.drawPending = true
  requestAnimationFrame(() => {
    display.drawPending = false
    drawDisplay()
  })
}

export function watchScreenSize() {
  new ResizeObserver(() => {
    measureBox()
    drawDisplay()
  }).observe(screenBox)
}

function decodeRow(chars, row) {
  let s = ''
  for (let c = 0; c < 80; ++c) {
    const b = chars[row * 80 + c]
    s += b >= 128 ? kCp437High[b - 128] : b >= 32 && b < 127 ? String.fromCharCode(b) : ' '
  }
  return s.replace(/\s+$/, '')
}

// A new picture is in the program's memory (changed: not the same again).
export function pictureChanged(changed) {
  if (!changed) return
  display.pictureStale = true
  if (state.graphics) showDisplay()
}

export function showGraphics(on) {
  state.graphics = on
  document.body.classList.toggle('text-mode', !on)
  showDisplay()
}

// rgba: the text screen's 640x400 pixels; chars: its 80x25 characters.
export function showText(rgba, chars) {
  display.textShown = true
  text.image.data.set(rgba)
  text.context.putImageData(text.image, 0, 0)
  state.textRows = []
  for (let r = 0; r < 25; ++r) state.textRows.push(decodeRow(chars, r))
  consoleText.textContent = state.textRows.join('\n').replace(/\s+$/, '')
  if (!state.graphics) showDisplay()
}
