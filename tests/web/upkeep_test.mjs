// What the running page costs the browser beyond the picture itself, in
// Chromium: while the picture moves (with the keyboard's focus ring on the
// screen) no layer but the canvas is painted again, and a show without music
// closes its audio context, the show going on by the animation frames.
import assert from 'node:assert/strict'
import path from 'node:path'
import { webDir, withPage } from './support.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// The page's layers that draw, each with the number of times it was painted
// over ms milliseconds (the browser counts from when it is asked to).
async function layerPaints(cdp, ms) {
  let layers = []
  const note = (e) => {
    if (e.layers) layers = e.layers
  }
  cdp.on('LayerTree.layerTreeDidChange', note)
  await cdp.send('LayerTree.enable')
  await sleep(ms)
  cdp.off('LayerTree.layerTreeDidChange', note)
  const out = []
  for (const l of layers) {
    if (!l.drawsContent) continue
    let name = `layer ${l.layerId}`
    if (l.backendNodeId) {
      const { node } = await cdp.send('DOM.describeNode', { backendNodeId: l.backendNodeId })
      const id = node.attributes?.indexOf('id') ?? -1
      name = node.nodeName + (id >= 0 ? `#${node.attributes[id + 1]}` : '')
    }
    out.push({ name, paints: l.paintCount })
  }
  await cdp.send('LayerTree.disable')
  return out
}

for (const answer of ['n', 'y']) {
  await withPage(
    path.join(webDir, 'site'),
    async (page, url) => {
      await page.goto(`${url}?test`)
      await page.waitForFunction(() => window.preview.questionMs !== null)
      await page.keyboard.press(answer)
      await page.waitForFunction(() => window.preview.graphics)
      // Into the dot field, where every frame changes.
      await page.evaluate(() => window.preview.skipAhead(12))
      await sleep(500)
      const cdp = await page.context().newCDPSession(page)
      await cdp.send('DOM.enable')
      assert.ok(await page.evaluate(() => document.getElementById('screen').matches(':focus-visible')), 'the screen shows no focus ring')
      const frame = await page.evaluate(() => window.preview.shownFrame)
      const layers = await layerPaints(cdp, 1000)
      const moved = (await page.evaluate(() => window.preview.shownFrame)) - frame
      assert.ok(moved > 30, `answer ${answer}: the show moved only ${moved} frames in a second`)
      for (const { name, paints } of layers) {
        assert.ok(paints <= 2, `answer ${answer}: ${name} was painted ${paints} times in ${moved} frames`)
      }
      const music = await page.evaluate(() => window.preview.music)
      if (answer === 'n') {
        assert.ok(music.closed && music.state === 'closed', `without music the audio context stays: ${JSON.stringify(music)}`)
      } else {
        assert.ok(!music.closed && music.contextRan, `with music: ${JSON.stringify(music)}`)
      }
      console.log(`answer ${answer}: ${moved} frames in a second, layers painted: ${layers.map((l) => `${l.name} ${l.paints}`).join(', ')}`)
    },
    { viewport: { width: 960, height: 762 } },
  )
}
