// @ts-check
// The last step of the page's build: makes the published site from the built
// one (STAGE, as the build wrote it). The program and the data set are
// published under names made from their contents (preview.<digest>.wasm,
// data/preview1.<digest>.sfx), which a server may let browsers keep for
// good; index.html names them, and lists them for the page (the logical
// name to the published one), so a page never gets half old and half new
// files from a browser's cache. Then the service worker (sw.js, from
// SW-TEMPLATE) with the site's files and a version made from their
// contents, so that a browser that has the page offline takes the new one
// whole when the site changes; then a .br and a .gz beside every file that
// compresses, for servers that send them as they are. Files of earlier
// builds that the new site no longer has are removed from SITE.
//   node finish_site.mjs STAGE SITE SW-TEMPLATE
import { createHash } from 'node:crypto'
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { brotliCompressSync, constants, gzipSync } from 'node:zlib'

const [stage, site, template] = process.argv.slice(2)
const compressed = /\.(br|gz)$/

function files(dir, prefix = '') {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(path.join(dir, e.name), `${prefix}${e.name}/`) : [`${prefix}${e.name}`],
  )
}
const digest = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 16)

// What changes with every build and is large: the program and the data set.
const byContent = (f) => /^preview\.(js|wasm)$/.test(f) || f.startsWith('data/')
const staged = files(stage).filter((f) => !compressed.test(f) && f !== 'sw.js' && f !== 'index.html')
const published = new Map() // published name -> bytes
const names = {} // logical name -> published name
for (const f of staged) {
  const bytes = readFileSync(path.join(stage, f))
  const ext = path.extname(f)
  const name = byContent(f) ? `${f.slice(0, -ext.length)}.${digest(bytes)}${ext}` : f
  if (byContent(f)) names[f] = name
  published.set(name, bytes)
}
// index.html: every quoted logical name becomes its published one, and the
// list goes where the page reads it.
let html = readFileSync(path.join(stage, 'index.html'), 'utf8')
for (const [from, to] of Object.entries(names)) html = html.replaceAll(`"${from}"`, `"${to}"`)
html = html.replace('{"@FILES@":0}', JSON.stringify(names))
published.set('index.html', Buffer.from(html))

const all = [...published.keys()].sort()
const hash = createHash('sha256')
for (const f of all) hash.update(f).update('\0').update(published.get(f))
const version = hash.digest('hex').slice(0, 16)
const sw = readFileSync(template, 'utf8')
  .replace("'@VERSION@'", JSON.stringify(version))
  .replace("['@FILES@']", JSON.stringify(['./', ...all]))
published.set('sw.js', Buffer.from(sw))

// A file is written beside its place and then put there whole, so that a
// server serving the site meanwhile sends the old file or the new one, never
// one cut short (a browser may keep a file named by its contents for good).
function writeWhole(to, bytes) {
  const part = path.join(path.dirname(to), `.${path.basename(to)}.${process.pid}.part`)
  writeFileSync(part, bytes)
  renameSync(part, to)
}

// A file is written only when it changed, so that its compressed copies
// (newer than it) stay.
for (const [f, bytes] of published) {
  const to = path.join(site, f)
  if (existsSync(to) && readFileSync(to).equals(bytes)) continue
  mkdirSync(path.dirname(to), { recursive: true })
  writeWhole(to, bytes)
}
if (existsSync(site)) {
  for (const f of files(site)) if (!published.has(f.replace(compressed, ''))) rmSync(path.join(site, f))
}

// Pictures are compressed already; the rest is worth it when it saves a tenth.
for (const f of published.keys()) {
  if (f.endsWith('.png')) continue
  const from = path.join(site, f)
  const mtime = statSync(from).mtimeMs
  const bytes = published.get(f)
  /** @type {[string, (b: Buffer) => Buffer][]} */
  const packers = [
    ['.br', (b) => brotliCompressSync(b, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: b.length } })],
    ['.gz', (b) => gzipSync(b, { level: 9 })],
  ]
  for (const [ending, pack] of packers) {
    const to = from + ending
    if (existsSync(to) && statSync(to).mtimeMs >= mtime) continue
    const packed = pack(bytes)
    if (packed.length < bytes.length * 0.9) writeWhole(to, packed)
    else if (existsSync(to)) rmSync(to)
  }
}
console.log(`finish_site: ${all.length + 1} files, version ${version}`)
