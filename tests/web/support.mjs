// What the browser tests share: Debian's chromium driven by playwright-core,
// and the web build's folders served on localhost.
import { chromium } from 'playwright-core'
import { fileURLToPath } from 'node:url'
import path from 'node:path'
import { serve } from '../../scripts/web_serve.mjs'

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..')
// The native build (its tools) and the web build, as ctest passes them.
export const buildDir = process.env.PREVIEW_BUILD_DIR || path.join(sourceDir, 'build')
export const webDir = process.env.PREVIEW_WEB_DIR || path.join(sourceDir, 'build-web')

export async function launchBrowser() {
  // playwright's own browser download does not work here: Debian's chromium.
  return chromium.launch({
    executablePath: process.env.PREVIEW_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // As root (CI) without a sandbox; a small /dev/shm is not relied on.
    args: ['--no-sandbox', '--disable-dev-shm-usage', '--mute-audio'],
  })
}

export { serve }

// Runs body(page, url) with folder served and a fresh page; closes everything.
export async function withPage(folder, body, { overrides } = {}) {
  const { server, url } = await serve(folder, { overrides })
  const browser = await launchBrowser()
  try {
    const page = await browser.newPage({ viewport: { width: 800, height: 640 } })
    page.on('pageerror', (e) => console.error(`page error: ${e}`))
    page.on('console', (m) => {
      if (m.type() === 'error') console.error(`page console: ${m.text()}`)
    })
    return await body(page, url)
  } finally {
    await browser.close()
    server.close()
  }
}
