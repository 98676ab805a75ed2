// The page in headless Chromium against the native program:
//   node bench/web_bench.mjs [SECONDS] [ANSWER] [LOADS]
// Defaults: 60 seconds of show, answer n, 5 page loads (200 seconds is the
// show up to the credits' end).
// - load time to the question: from navigation start to the program's first
//   wait for a key (the question on screen), median of LOADS fresh loads;
// - CPU of Chromium's renderer and GPU processes over SECONDS of show, with the
//   screen at 960x720 CSS pixels, against the native preview's whole process
//   in a 960x720 window under Xvfb for as long (% of one core, and the ratio);
// - how late the page's retrace waits returned, by the page's clock.
// Needs scripts/web.sh --test (build-web/, tests/web/node_modules), a native
// build in build/ and Xvfb.
import { spawn } from 'node:child_process'
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { buildDir, launchBrowser, serve, webDir } from '../tests/web/support.mjs'

const seconds = Number(process.argv[2] || 60)
const answer = process.argv[3] || 'n'
const loads = Number(process.argv[4] || 5)
const ticksPerSecond = 100 // USER_HZ on Linux
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// User + system ticks of a process (all its threads).
function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
    return Number(fields[11]) + Number(fields[12])
  } catch {
    return 0
  }
}

// This process's descendants, by their --type (browser for the main one).
function chromiumProcesses() {
  const parent = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]))
    } catch {}
  }
  const mine = (pid) => {
    for (let p = pid; p > 1; p = parent.get(p)) if (p === process.pid) return pid !== process.pid
    return false
  }
  const found = []
  for (const pid of parent.keys()) {
    if (!mine(pid)) continue
    let cmd = ''
    try {
      cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8')
    } catch {}
    if (!cmd.includes('chromium')) continue
    const type = /--type=([a-z-]+)/.exec(cmd)
    found.push({ pid, type: type ? type[1] : 'browser' })
  }
  return found
}

function median(values) {
  const s = [...values].sort((a, b) => a - b)
  return s[Math.floor(s.length / 2)]
}

async function measurePage() {
  const { server, url } = await serve(path.join(webDir, 'site'))
  const browser = await launchBrowser()
  try {
    const questionMs = []
    for (let i = 0; i < loads; ++i) {
      const context = await browser.newContext()
      const page = await context.newPage()
      await page.goto(url)
      await page.waitForFunction(() => window.preview.questionMs !== null)
      questionMs.push(await page.evaluate(() => window.preview.questionMs))
      await context.close()
    }
    // The screen box at 960x720: the footer below it is 3em (42 px).
    const page = await browser.newPage({ viewport: { width: 960, height: 762 } })
    await page.goto(url)
    await page.waitForFunction(() => window.preview.questionMs !== null)
    const before = new Map(chromiumProcesses().map((p) => [p.pid, { ...p, ticks: cpuTicks(p.pid) }]))
    const programBefore = await page.evaluate(() => window.preview.programMs)
    await page.keyboard.press(answer)
    await sleep(seconds * 1000)
    const programMs = (await page.evaluate(() => window.preview.programMs)) - programBefore
    const byType = {}
    for (const p of chromiumProcesses()) {
      const used = cpuTicks(p.pid) - (before.get(p.pid)?.ticks || 0)
      byType[p.type] = (byType[p.type] || 0) + used
    }
    const lateness = await page.evaluate(() => window.preview.lateness)
    // What the figures are for: the screen box and the canvas in it.
    const screen = await page.evaluate(() => {
      const box = document.getElementById('screen')
      const canvas = document.getElementById('display')
      return `${box.clientWidth}x${box.clientHeight} (canvas ${canvas.width}x${canvas.height})`
    })
    return { questionMs, byType, lateness, programMs, screen }
  } finally {
    await browser.close()
    server.close()
  }
}

async function measureNative() {
  let display = null
  for (let n = 140; n < 200; ++n) {
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) {
      display = n
      break
    }
  }
  if (display === null) throw new Error('no free X display number')
  const work = mkdtempSync(path.join(tmpdir(), 'preview-web-bench-'))
  const xvfb = spawn('Xvfb', [`:${display}`, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: 'ignore' })
  try {
    for (let i = 0; i < 50 && !existsSync(`/tmp/.X11-unix/X${display}`); ++i) await sleep(100)
    for (const f of readdirSync(path.join(buildDir, 'data'))) copyFileSync(path.join(buildDir, 'data', f), path.join(work, f))
    const music = answer.toLowerCase() === 'y' ? '--music' : '--no-music'
    const preview = spawn(path.join(buildDir, 'bin/preview'), ['--window', '960x720', music], {
      cwd: work,
      env: { ...process.env, DISPLAY: `:${display}`, SDL_AUDIODRIVER: process.env.SDL_AUDIODRIVER || 'dummy' },
      stdio: ['ignore', 'ignore', 'ignore'],
    })
    await sleep(seconds * 1000)
    const ticks = cpuTicks(preview.pid)
    preview.kill('SIGTERM')
    await new Promise((r) => preview.once('exit', r))
    return ticks
  } finally {
    xvfb.kill('SIGTERM')
    rmSync(work, { recursive: true, force: true })
  }
}

const pct = (ticks) => (100 * ticks) / ticksPerSecond / seconds
const web = await measurePage()
const native = await measureNative()
const q = web.questionMs
console.log(`load to the question: median ${median(q).toFixed(0)} ms (${Math.min(...q).toFixed(0)}..${Math.max(...q).toFixed(0)}, ${q.length} loads)`)
const shown = (web.byType.renderer || 0) + (web.byType['gpu-process'] || 0)
const all = Object.values(web.byType).reduce((a, b) => a + b, 0)
console.log(`CPU over ${seconds} s of show, answer ${answer}, screen ${web.screen} (% of one core):`)
for (const [type, ticks] of Object.entries(web.byType)) console.log(`  chromium ${type.padEnd(14)} ${pct(ticks).toFixed(1)} %`)
console.log(`  chromium renderer + GPU    ${pct(shown).toFixed(1)} % (all its processes ${pct(all).toFixed(1)} %)`)
console.log(`  (the program itself, in the renderer: ${(web.programMs / seconds / 10).toFixed(1)} %)`)
console.log(`  native preview             ${pct(native).toFixed(1)} %`)
console.log(`  ratio renderer + GPU / native: ${(shown / Math.max(1, native)).toFixed(2)}`)
const l = web.lateness
console.log(`retrace waits by the page's clock: ${l.count}, mean ${(l.sumMs / Math.max(1, l.count)).toFixed(2)} ms late, worst ${l.maxMs.toFixed(1)} ms`)
