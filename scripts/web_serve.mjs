// Serves a static folder on localhost only (the web build's site, for trying
// it and for the browser tests). Any static web server does the same job.
//   node scripts/web_serve.mjs FOLDER [PORT]     (PORT 0: any free port)
// Only files whose real path lies inside the folder are served (a link
// inside it that leads out is not followed). A FILE.br or FILE.gz beside a
// file is sent in its place to a browser that takes that encoding. A bad or taken port is one line
// on stderr: exit 2 for a bad one, 1 when it cannot be listened on.
import { createServer } from 'node:http'
import { readFile, realpath, stat } from 'node:fs/promises'
import { realpathSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
}

// A file named by its contents (preview.0123456789abcdef.wasm) never
// changes: browsers may keep it for good. Everything else is asked again
// each time, so index.html and sw.js are always the
// site's newest and name the newest of the rest.
export function cacheControl(urlPath) {
  return /\.[0-9a-f]{16}\.[a-z]+$/.test(urlPath) ? 'public, max-age=31536000, immutable' : 'no-cache'
}

// A port as given: a whole number from 0 to 65535, or null.
export function parsePort(text) {
  if (!/^\d{1,5}$/.test(String(text))) return null
  const n = Number(text)
  return n <= 65535 ? n : null
}

// overrides: URL path -> bytes to serve instead, null for "not found", or a
// function (request, response) that answers itself (how the tests put bad
// data and bad servers on the site).
export function serve(root, { port = 0, overrides = new Map() } = {}) {
  const base = realpathSync(path.resolve(root))
  const server = createServer(async (req, res) => {
    const send = (code, body, type = 'text/plain; charset=utf-8') => {
      res.writeHead(code, { 'Content-Type': type, 'Cache-Control': 'no-store' })
      res.end(body)
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') return send(405, 'method not allowed\n')
    let urlPath
    try {
      urlPath = decodeURIComponent(new URL(req.url, 'http://localhost').pathname)
    } catch {
      return send(400, 'bad request\n')
    }
    if (urlPath.endsWith('/')) urlPath += 'index.html'
    const type = kTypes[path.extname(urlPath)] || 'application/octet-stream'
    if (overrides.has(urlPath)) {
      const body = overrides.get(urlPath)
      if (typeof body === 'function') return body(req, res)
      return body === null ? send(404, 'not found\n') : send(200, body, type)
    }
    // Only files inside the folder, by their real path.
    const inside = (f) => f === base || f.startsWith(base + path.sep)
    const file = path.resolve(base, '.' + path.posix.normalize(urlPath))
    if (!inside(file)) return send(403, 'forbidden\n')
    try {
      const real = await realpath(file)
      if (!inside(real)) return send(403, 'forbidden\n')
      if (!(await stat(real)).isFile()) return send(404, 'not found\n')
      const accepts = String(req.headers['accept-encoding'] || '')
      for (const [ending, encoding] of [
        ['.br', 'br'],
        ['.gz', 'gzip'],
      ]) {
        if (!new RegExp(`\\b${encoding}\\b`).test(accepts)) continue
        const packed = await realpath(real + ending).catch(() => null)
        if (!packed || !inside(packed)) continue
        res.writeHead(200, {
          'Content-Type': type,
          'Content-Encoding': encoding,
          Vary: 'Accept-Encoding',
          'Cache-Control': cacheControl(urlPath),
        })
        return res.end(await readFile(packed))
      }
      res.writeHead(200, { 'Content-Type': type, Vary: 'Accept-Encoding', 'Cache-Control': cacheControl(urlPath) })
      res.end(await readFile(real))
    } catch {
      send(404, 'not found\n')
    }
  })
  return new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, '127.0.0.1', () => {
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/` })
    })
  })
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [folder, portText = '8000'] = process.argv.slice(2)
  if (!folder) {
    console.error('usage: node scripts/web_serve.mjs FOLDER [PORT]')
    process.exit(2)
  }
  const port = parsePort(portText)
  if (port === null) {
    console.error(`web_serve: the port must be a number from 0 to 65535, not "${portText}"`)
    process.exit(2)
  }
  try {
    const { url } = await serve(folder, { port })
    console.log(`Serving ${folder} at ${url} (Ctrl+C stops)`)
  } catch (e) {
    const why = e.code === 'EADDRINUSE' ? 'it is taken (another server listens there)' : e.code === 'EACCES' ? 'this user may not listen on it' : e.message
    console.error(`web_serve: cannot serve on port ${port}: ${why}`)
    process.exit(1)
  }
}
