// The page for every person, in Chromium: axe-core finds no violations at the
// question, during the show (with the viewer's controls open) and at the
// end; from the keyboard the controls do what they say and keys reach the
// program only from the screen; on a phone, in both orientations, the screen
// is wholly in view, the question readable, the status line speaks of taps
// and a tap on Y answers, and such a visit runs none of the tests' hooks.
// Text files are served as text with a charset.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'
import { launchBrowser, serve, webDir } from './support.mjs'

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')

async function axe(page, when) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axeSource })
  const violations = await page.evaluate(async () => {
    const r = await window.axe.run(document)
    return r.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
  })
  assert.deepEqual(violations, [], `axe at ${when}`)
}

const { server, url } = await serve(path.join(webDir, 'site'))
const browser = await launchBrowser()
try {
  // ---- Desktop, keyboard only ----
  const page = await browser.newPage({ viewport: { width: 800, height: 640 } })
  page.on('pageerror', (e) => console.error(`page error: ${e}`))
  await page.goto(`${url}?test`)
  await page.waitForFunction(() => window.preview.questionMs !== null)
  await axe(page, 'the question')
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the screen has the focus at first')

  // Tab to the Fullscreen button: Enter and Space work it, not the program.
  await page.keyboard.press('Tab')
  assert.equal(await page.evaluate(() => document.activeElement.id), 'fullscreen')
  await page.evaluate(() => {
    window.fullscreenChanges = 0
    document.addEventListener('fullscreenchange', () => window.fullscreenChanges++)
  })
  await page.keyboard.press('Enter')
  await page.waitForFunction(() => window.fullscreenChanges === 1)
  await page.evaluate(() => document.exitFullscreen())
  await page.waitForFunction(() => window.fullscreenChanges === 2)
  await page.evaluate(() => document.getElementById('fullscreen').focus())
  await page.keyboard.press('Space')
  await page.waitForFunction(() => window.fullscreenChanges === 3)
  await page.evaluate(() => document.exitFullscreen())
  await page.evaluate(() => document.getElementById('fullscreen').focus())
  await page.keyboard.press('y')
  await page.keyboard.press('Tab')
  const link = await page.evaluate(() => ({ tag: document.activeElement.tagName, href: document.activeElement.href }))
  assert.equal(link.tag, 'A', 'Tab reaches the licence link')
  assert.deepEqual(await page.evaluate(() => window.preview.keys), [], 'keys on the controls reached the program')
  assert.equal(await page.evaluate(() => window.preview.textRows[0]), 'DO YOU WANNA HEAR SB-MUSIC (Y/N) ?')
  const licence = await page.evaluate(async (href) => (await fetch(href)).headers.get('content-type'), link.href)
  assert.equal(licence, 'text/plain; charset=utf-8', 'the licence is served as text')
  const icon = await page.evaluate(async () => {
    const r = await fetch(document.querySelector('link[rel=icon]').href)
    return { ok: r.ok, type: r.headers.get('content-type') }
  })
  assert.deepEqual(icon, { ok: true, type: 'image/png' }, 'the favicon')

  // Back to the screen: there keys are the program's.
  await page.keyboard.press('Shift+Tab')
  await page.keyboard.press('Shift+Tab')
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen')
  await page.keyboard.press('y')
  await page.waitForFunction(() => window.preview.graphics)
  await page.evaluate(() => window.preview.skipAhead(20))
  await page.waitForFunction(() => window.preview.shownFrame > 20 * 70)
  await axe(page, 'the show')
  // The viewer's controls, open, from the keyboard: Enter and Space on Pause
  // pause and go on (the mark over the screen says so); neither reaches the
  // program.
  await page.evaluate(() => {
    document.getElementById('controls').open = true
    document.getElementById('pause').focus()
  })
  await page.keyboard.press('Enter')
  await page.waitForFunction(() => window.preview.controls.paused && !document.getElementById('viewer-mark').hidden)
  await axe(page, 'the open controls, paused')
  await page.keyboard.press('Space')
  await page.waitForFunction(() => !window.preview.controls.paused)
  assert.equal(await page.evaluate(() => document.getElementById('pause').getAttribute('aria-pressed')), 'false')
  assert.equal(await page.evaluate(() => window.preview.keys.length), 1, 'keys on the controls reached the program')
  await page.evaluate(() => {
    document.getElementById('controls').open = false
    document.getElementById('screen').focus()
  })
  await page.evaluate(() => window.preview.skipAhead(9359 / 70.086 + 1 - window.preview.showSeconds()))
  await page.waitForFunction(() => window.preview.shownFrame > 9400, null, { timeout: 20000 })
  await page.keyboard.press('Escape')
  await page.waitForFunction(() => window.preview.phase === 'ended', null, { timeout: 20000 })
  await axe(page, 'the end')
  await page.close()

  // ---- Phones ----
  for (const [name, width, height] of [
    ['portrait', 390, 844],
    ['landscape', 844, 390],
  ]) {
    const context = await browser.newContext({
      viewport: { width, height },
      deviceScaleFactor: 3,
      isMobile: true,
      hasTouch: true,
    })
    const phone = await context.newPage()
    await phone.goto(url)
    await phone.waitForFunction(() => window.preview.questionMs !== null)
    // A person's visit (no test mode in the address) fetches and runs none
    // of the tests' hooks.
    const hooks = await phone.evaluate(() => ({
      skipAhead: typeof window.preview.skipAhead,
      fetched: performance.getEntriesByType('resource').filter((r) => r.name.includes('test_hooks')).length,
    }))
    assert.deepEqual(hooks, { skipAhead: 'undefined', fetched: 0 }, `${name}: a plain visit has the tests' hooks`)
    const seen = await phone.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect()
      const keys = document.getElementById('touch-keys').getBoundingClientRect()
      const text = document.getElementById('console-text')
      const shown = text.getBoundingClientRect().width > 10
      return {
        box: [box.left, box.top, box.right, box.bottom],
        keys: [keys.left, keys.top, keys.right, keys.bottom],
        view: [innerWidth, innerHeight],
        status: document.getElementById('status').textContent,
        // The text as the eye reads it: the page's own text where it shows
        // it, else the text screen's rows (25 to the box).
        textPx: shown ? parseFloat(getComputedStyle(text).fontSize) : box.height / 25,
        text: shown ? text.textContent : null,
      }
    })
    const inside = (r) => r[0] >= 0 && r[1] >= 0 && r[2] <= seen.view[0] + 0.5 && r[3] <= seen.view[1] + 0.5
    assert.ok(inside(seen.box), `${name}: the screen ${seen.box} is not wholly in the view ${seen.view}`)
    assert.ok(inside(seen.keys) && seen.keys[2] > seen.keys[0], `${name}: the Y and N keys ${seen.keys} are not in view`)
    assert.ok(seen.textPx >= 12, `${name}: the question's text is ${seen.textPx.toFixed(1)} CSS px high`)
    if (seen.text !== null) assert.match(seen.text, /DO YOU WANNA HEAR SB-MUSIC/)
    assert.doesNotMatch(seen.status, /Escape/, `${name}: the status line speaks of Escape`)
    await phone.tap('#touch-keys button[data-key=y]')
    await phone.waitForFunction(() => window.preview.graphics)
    await axe(phone, `the show on a phone in ${name}`)
    console.log(`${name}: screen ${seen.box.map(Math.round)} in ${seen.view}, text ${seen.textPx.toFixed(1)} px`)
    await context.close()
  }
  console.log('axe: no violations; keyboard and phone layouts as they should be')
} finally {
  await browser.close()
  server.close()
}
