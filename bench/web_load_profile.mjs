// Where the page's load to the question goes, in headless Chromium: each
// file's fetch (start and end, from the navigation) and the page's own
// steps, medians of LOADS fresh loads:
//   node bench/web_load_profile.mjs [LOADS]     (default 5)
// Needs scripts/web.sh --test (build-web/, tests/web/node_modules).
import path from 'node:path'
import { launchBrowser, serve, webDir } from '../tests/web/support.mjs'

const loads = Number(process.argv[2] || 5)
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const { server, url } = await serve(path.join(webDir, 'site'))
const seen = new Map()
const note = (name, ms) => seen.set(name, [...(seen.get(name) || []), ms])
try {
  const browser = await launchBrowser()
  for (let i = 0; i < loads; ++i) {
    const context = await browser.newContext({ serviceWorkers: 'block' })
    const page = await context.newPage()
    const cdp = await context.newCDPSession(page)
    await page.goto(url, { waitUntil: 'commit' })
    // Waited for in the page's own world, as bench/web_ratio_bench.mjs does
    // (playwright's waitForFunction compiles its own script on the page's
    // main thread while the page starts).
    await cdp.send('Runtime.evaluate', {
      expression: `new Promise((resolve) => {
        const check = () => (window.preview && window.preview.questionMs !== null ? resolve() : setTimeout(check, 5))
        check()
      })`,
      awaitPromise: true,
    })
    const t = await page.evaluate(() => ({
      resources: performance.getEntriesByType('resource').map((r) => [r.name.replace(location.origin + '/', '').replace(/\.[0-9a-f]{16}\./, '.'), r.startTime, r.responseEnd]),
      nav: performance.getEntriesByType('navigation')[0].responseEnd,
      dom: performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd,
      compiled: window.preview.compiledMs,
      loaded: window.preview.loadedMs,
      question: window.preview.questionMs,
    }))
    note('index.html received', t.nav)
    note('DOM content loaded', t.dom)
    for (const [name, start, end] of t.resources) {
      note(`${name} asked`, start)
      note(`${name} received`, end)
    }
    if (t.compiled !== null) note('program compiled', t.compiled)
    note('program started', t.loaded)
    note('question', t.question)
    await context.close()
  }
  await browser.close()
  for (const [name, ms] of [...seen].sort((a, b) => median(a[1]) - median(b[1]))) console.log(`${median(ms).toFixed(0).padStart(6)} ms  ${name}`)
} finally {
  server.close()
}
