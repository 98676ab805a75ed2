// The page against bare pages of the same work, side by side in headless
// Chromium, as ratios (the bare pages are the anchors, run in the same run):
//   node bench/web_ratio_bench.mjs [SECONDS] [LOADS] [ANSWER]   (defaults 20, 5, y)
// - load: the page's time from navigation to the question, against a bare
//   page (bench/web_bare/load.html) that fetches the same files and runs
//   nothing; medians of LOADS fresh loads each, taken in turns;
// - CPU: the page's Chromium (all its processes) over SECONDS of moving show
//   with its screen at 960x720 CSS pixels, against a bare page
//   (bench/web_bare/pixelated.html) that puts a wholly changing 320x200
//   frame on a canvas each animation frame and lets the browser scale it to
//   960x720 (image-rendering: pixelated), both browsers running at once;
//   the question answered ANSWER: y with the music (its AudioWorklet and
//   libxmp), and the bare page then plays an AudioWorklet tone, so that both
//   pay for the browser's audio threads; n without, and the bare page is silent.
// Needs scripts/web.sh --test (build-web/, tests/web/node_modules).
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchBrowser, publishedPath, serve, webDir } from '../tests/web/support.mjs'

const seconds = Number(process.argv[2] || 20)
const loads = Number(process.argv[3] || 5)
const answer = process.argv[4] || 'y'
const here = path.dirname(fileURLToPath(import.meta.url))
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]

function processes() {
  const all = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      all.set(Number(name), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) })
    } catch {}
  }
  return all
}
// CPU ticks of root and everything under it.
function treeTicks(root) {
  const all = processes()
  let sum = 0
  for (const [pid, p] of all) {
    for (let q = pid; q > 1 && all.has(q); q = all.get(q).parent) {
      if (q === root) {
        sum += p.ticks
        break
      }
    }
  }
  return sum
}
// The browser main process launched last: a child of this process not seen before.
function newBrowser(seen) {
  for (const [pid, p] of processes()) if (p.parent === process.pid && !seen.has(pid)) return pid
  return null
}

// The page time (ms) at which a page that target loads sets figure (an
// expression), read by a small promise in the page's own world. Not
// playwright's waitForFunction: on first use that compiles playwright's own
// script (some 300 KB) in the page, and a trace put those 5 to 7 ms on the
// main thread while the page was starting its program, which the bare page,
// done by then, never pays.
async function loadedMs(context, target, figure) {
  const page = await context.newPage()
  const cdp = await context.newCDPSession(page)
  await page.goto(target, { waitUntil: 'commit' })
  const got = await cdp.send('Runtime.evaluate', {
    expression: `new Promise((resolve) => {
      const check = () => (${figure}) != null ? resolve(${figure}) : setTimeout(check, 5)
      check()
    })`,
    awaitPromise: true,
    returnByValue: true,
  })
  if (got.exceptionDetails) throw new Error(`${target}: ${got.exceptionDetails.text}`)
  return got.result.value
}

const site = path.join(webDir, 'site')
const overrides = new Map([
  ['/bench-load.html', readFileSync(path.join(here, 'web_bare/load.html'))],
  ['/bench-pixelated.html', readFileSync(path.join(here, 'web_bare/pixelated.html'))],
])
const { server, url } = await serve(site, { overrides })
// What the page fetches up to the question.
const files = ['style.css', 'preview.js', 'page.js', 'page_state.js', 'elements.js', 'display.js', 'music.js', 'clock.js',
  'keys.js', 'controls.js', 'bridge.js', 'bridge_calls.js', 'loader.js', 'preview.wasm', 'icons/preview-32.png']
for (const f of readdirSync(path.join(site, 'data'))) if (!/\.(br|gz)$/.test(f)) files.push(`data/${f}`)
// Published under names made from their contents (sites built before that
// have the plain names).
for (let i = 0; i < files.length; ++i) if (!files[i].startsWith('data/')) files[i] = publishedPath(`/${files[i]}`).slice(1)

try {
  // ---- Load ----
  const browser = await launchBrowser()
  const pageMs = []
  const bareMs = []
  for (let i = 0; i < loads; ++i) {
    for (const bare of [false, true]) {
      const context = await browser.newContext({ serviceWorkers: 'block' })
      if (bare) bareMs.push(await loadedMs(context, `${url}bench-load.html?files=${files.join(',')}`, 'window.loadedMs'))
      else pageMs.push(await loadedMs(context, url, 'window.preview && window.preview.questionMs'))
      await context.close()
    }
  }
  await browser.close()
  const loadRatio = median(pageMs) / median(bareMs)
  console.log(`load to the question: page ${median(pageMs).toFixed(0)} ms, bare page ${median(bareMs).toFixed(0)} ms (medians of ${loads})`)
  console.log(`load ratio: ${loadRatio.toFixed(2)}x`)

  // ---- CPU, both at once ----
  const viewport = { width: 960, height: 762 } // the 960x720 screen and the bar below it
  const seen = new Set(processes().keys())
  const a = await launchBrowser()
  const aPid = newBrowser(seen)
  for (const pid of processes().keys()) seen.add(pid)
  const b = await launchBrowser()
  const bPid = newBrowser(seen)
  const show = await a.newPage({ viewport })
  await show.goto(`${url}?test`)
  await show.waitForFunction(() => window.preview.questionMs !== null)
  await show.keyboard.press(answer)
  await show.waitForFunction(() => window.preview.graphics)
  // Into the moving pictures (the dot field and what follows).
  await show.evaluate(() => window.preview.skipAhead(12))
  const barePage = await b.newPage({ viewport })
  await barePage.goto(`${url}bench-pixelated.html${answer === 'y' ? '?tone' : ''}`)
  if (answer === 'y') {
    await barePage.keyboard.press('y')
    await barePage.waitForFunction(() => window.toneState() === 'running')
  }
  await sleep(2000)
  const box = await show.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect()
    return `${Math.round(r.width)}x${Math.round(r.height)}`
  })
  const a0 = treeTicks(aPid)
  const b0 = treeTicks(bPid)
  const f0 = await barePage.evaluate(() => window.frames)
  await sleep(seconds * 1000)
  const aTicks = treeTicks(aPid) - a0
  const bTicks = treeTicks(bPid) - b0
  const frames = (await barePage.evaluate(() => window.frames)) - f0
  await a.close()
  await b.close()
  const pct = (t) => ((t / 100 / seconds) * 100).toFixed(1)
  const bare = answer === 'y' ? 'bare pixelated page with a worklet tone' : 'bare pixelated page'
  console.log(`CPU over ${seconds} s (screen ${box}, answer ${answer}): page ${pct(aTicks)} % of a core, ${bare} ${pct(bTicks)} % (${(frames / seconds).toFixed(0)} frames/s)`)
  console.log(`CPU ratio: ${(aTicks / bTicks).toFixed(2)}x`)
} finally {
  server.close()
}
