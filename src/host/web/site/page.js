// @ts-check
// The page around the program (preview.js / preview.wasm): it fetches the data
// set into the program's in-memory files, gives it the page's clock on every
// animation frame (the audio clock while that runs), its keys, and shows what
// it draws and plays. Each of those is a module of its own; this one starts
// them in order.
import { page } from './bridge.js'
import { missingCalls } from './bridge_calls.js'
import { listenForControls } from './controls.js'
import { programResumed, startClock } from './clock.js'
import { screenBox, setStatus, showProgram, watchScreenSize } from './display.js'
import { kHowTo, listenForKeys } from './keys.js'
import { LoadError, load } from './loader.js'
import { address, state } from './page_state.js'

// The tests' hooks only when the address asks for them: a visit runs none
// of their code.
const hooks = address.testMode ? await import('./test_hooks.js') : null
hooks?.installHooks(page)
// The page has started: what a test reads is all there from now on.
window.preview = state
watchScreenSize()
listenForKeys()
listenForControls()

// The page cannot run the program it was given (what is wrong, in words).
class StartError extends Error {}

async function start() {
  const missing = missingCalls(page)
  if (missing.length) {
    throw new StartError(`the page lacks ${missing.join(', ')}, which the program calls (the page's scripts and preview.js are not of one build)`)
  }
  const { program, files } = await load(page)
  showProgram(program)
  setStatus(kHowTo)
  screenBox.focus()
  hooks?.programLoaded(program, files)
  state.phase = 'running'
  startClock()
  programResumed()
  program.callMain(address.start ? ['--start', address.start] : [])
}

// After one visit the page plays offline (sw.js); a scripted run leaves the
// browser as it found it.
if ('serviceWorker' in navigator && !address.scripted) {
  navigator.serviceWorker.register('sw.js').catch((e) => console.warn(`no offline copy: ${e}`))
}

start().catch((e) => {
  state.phase = 'ended'
  state.loadError = e instanceof LoadError ? e.message : String(e)
  if (e instanceof LoadError) setStatus(`The page could not load ${e.message}.`)
  else if (e instanceof StartError) setStatus(`The page could not start the program: ${e.message}.`)
  else setStatus(`The page could not start the program: ${e}`)
})
