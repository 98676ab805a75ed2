// The last step of the page's build, on the built site folder: writes the
// service worker (sw.js, from site/sw.js) with the site's files and a version
// made from their contents, so that a browser that has the page offline
// takes the new one whole when the site changes; then a .br and a .gz beside
// every file that compresses, for servers that send them as they are.
//   node finish_site.mjs SITE-FOLDER SW-TEMPLATE
import { createHash } from 'node:crypto'
import { readdirSync, readFileSync, statSync, writeFileSync, existsSync } from 'node:fs'
import path from 'node:path'
import { brotliCompressSync, constants, gzipSync } from 'node:zlib'

const [site, template] = process.argv.slice(2)
const compressed = /\.(br|gz)$/

function files(dir, prefix = '') {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(path.join(dir, e.name), `${prefix}${e.name}/`) : [`${prefix}${e.name}`],
  )
}

const all = files(site).filter((f) => !compressed.test(f) && f !== 'sw.js').sort()
const hash = createHash('sha256')
for (const f of all) hash.update(f).update('\0').update(readFileSync(path.join(site, f)))
const version = hash.digest('hex').slice(0, 16)
const sw = readFileSync(template, 'utf8')
  .replace("'@VERSION@'", JSON.stringify(version))
  .replace("['@FILES@']", JSON.stringify(['./', ...all]))
writeFileSync(path.join(site, 'sw.js'), sw)

// Pictures are compressed already; the rest is worth it when it saves a tenth.
for (const f of [...all, 'sw.js']) {
  if (f.endsWith('.png')) continue
  const from = path.join(site, f)
  const mtime = statSync(from).mtimeMs
  const bytes = readFileSync(from)
  for (const [ending, pack] of [
    ['.br', (b) => brotliCompressSync(b, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: b.length } })],
    ['.gz', (b) => gzipSync(b, { level: 9 })],
  ]) {
    const to = from + ending
    if (existsSync(to) && statSync(to).mtimeMs >= mtime) continue
    const packed = pack(bytes)
    if (packed.length < bytes.length * 0.9) writeFileSync(to, packed)
  }
}
console.log(`finish_site: ${all.length} files, version ${version}`)
