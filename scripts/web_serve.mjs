// @ts-check
// Serves a static folder on localhost only (the web build's site, for trying
// it and for the browser tests). Any static web server does the same job.
//   node scripts/web_serve.mjs FOLDER [PORT]     (PORT 0: any free port)
// Only regular files whose real path lies inside the folder are served (a
// link inside it that leads out is not followed). A FILE.br or FILE.gz beside
// a file is sent in its place to a browser that takes that encoding (by the
// q-values of its Accept-Encoding). Every answer carries an ETag and a
// Last-Modified, and a browser that asks again with them gets 304. No request
// can end the server: a file that goes away, changes or cannot be read while
// it is asked for gets a status of its own. A missing folder, a bad port or a
// taken one is one line on stderr: exit 2 for a missing folder or a bad port,
// 1 when the port cannot be listened on.
import { createServer } from 'node:http'
import { open, realpath } from 'node:fs/promises'
import { constants, realpathSync, statSync } from 'node:fs'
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

// The encodings to try for an Accept-Encoding header, best first, of those
// the site keeps copies in: "br;q=0, gzip" is ['gzip'], "*" both. A coding
// the header does not name is not sent; one with q=0 is refused.
export function encodingsFor(header) {
  const q = new Map()
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';')
    if (!name) continue
    let weight = 1
    for (const p of params) {
      const m = /^\s*q\s*=\s*([0-9.]+)\s*$/.exec(p)
      if (m) weight = Number(m[1])
    }
    if (!Number.isNaN(weight)) q.set(name.trim(), weight)
  }
  const weightOf = (coding) => (q.has(coding) ? q.get(coding) : q.has('*') ? q.get('*') : 0)
  return ['br', 'gzip']
    .filter((c) => weightOf(c) > 0)
    .sort((a, b) => weightOf(b) - weightOf(a)) // stable: br first on a tie
}

// Why a file could not be served, as a status.
function statusFor(e) {
  if (e.code === 'ENOENT' || e.code === 'ENOTDIR' || e.code === 'ELOOP' || e.code === 'ENOTREGULAR') return [404, 'not found']
  if (e.code === 'EACCES' || e.code === 'EPERM') return [403, 'forbidden']
  if (e.code === 'EBUSY') return [503, 'the file changes while it is read']
  return [500, 'the file could not be read']
}

// The whole of a regular file by its real path, as it was when opened:
// {bytes, size, mtime, ino}. A link planted at that name since is not followed,
// and a FIFO or a device is not waited on; a file cut short or grown while it
// is read is read again, so the bytes always match the Content-Length.
async function readRegular(real) {
  for (let tries = 0; ; ++tries) {
    const handle = await open(real, constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK)
    try {
      const info = await handle.stat()
      if (!info.isFile()) throw Object.assign(new Error(`${real}: not a regular file`), { code: 'ENOTREGULAR' })
      const bytes = Buffer.alloc(info.size)
      let at = 0
      while (at < info.size) {
        const { bytesRead } = await handle.read(bytes, at, info.size - at, at)
        if (bytesRead === 0) break
        at += bytesRead
      }
      const after = await handle.stat()
      const extra = await handle.read(Buffer.alloc(1), 0, 1, info.size)
      if (at === info.size && extra.bytesRead === 0 && after.mtimeMs === info.mtimeMs) {
        return { bytes, size: info.size, mtime: info.mtime, ino: info.ino }
      }
      if (tries >= 3) throw Object.assign(new Error(`${real}: it changes while it is read`), { code: 'EBUSY' })
    } finally {
      await handle.close()
    }
  }
}

// The validators of one representation (the file and its encoding): a file
// put in place anew (web.sh renames each into place) is another, even of the
// same size in the same millisecond.
function etagOf(file, encoding) {
  const parts = [file.ino, file.size, Math.floor(file.mtime.getTime())].map((n) => n.toString(16))
  return `"${parts.join('-')}${encoding ? `-${encoding}` : ''}"`
}

// Whether the browser's copy is still good (If-None-Match wins over
// If-Modified-Since, as HTTP says).
function notModified(req, etag, mtime) {
  const match = req.headers['if-none-match']
  if (match !== undefined) {
    return match.trim() === '*' || match.split(',').some((t) => t.trim().replace(/^W\//, '') === etag)
  }
  const since = Date.parse(req.headers['if-modified-since'] || '')
  return !Number.isNaN(since) && Math.floor(mtime.getTime() / 1000) * 1000 <= since
}

// overrides: URL path -> bytes to serve instead, null for "not found", or a
// function (request, response) that answers itself (how the tests put bad
// data and bad servers on the site).
export function serve(root, { port = 0, overrides = new Map() } = {}) {
  let base
  try {
    base = realpathSync(path.resolve(root))
    if (!statSync(base).isDirectory()) throw Object.assign(new Error(`${root}: not a folder`), { code: 'ENOTDIR' })
  } catch (e) {
    return Promise.reject(Object.assign(new Error(`${root}: ${e.code === 'ENOTDIR' ? 'not a folder' : e.message}`), { code: e.code, folder: root }))
  }
  const inside = (f) => f === base || f.startsWith(base + path.sep)

  // The answer to one request. Headers go out only once the body is in
  // hand, so every failure before that is a status of its own.
  async function answer(req, res) {
    const send = (code, body, type = 'text/plain; charset=utf-8') => {
      res.writeHead(code, { 'Content-Type': type, 'Cache-Control': 'no-store' })
      res.end(req.method === 'HEAD' ? undefined : body)
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') return send(405, 'method not allowed\n')
    let urlPath
    try {
      urlPath = decodeURIComponent(new URL(req.url, 'http://localhost').pathname)
    } catch {
      return send(400, 'bad request\n')
    }
    if (urlPath.includes('\0')) return send(400, 'bad request\n')
    if (urlPath.endsWith('/')) urlPath += 'index.html'
    const type = kTypes[path.extname(urlPath)] || 'application/octet-stream'
    if (overrides.has(urlPath)) {
      const body = overrides.get(urlPath)
      if (typeof body === 'function') return body(req, res)
      return body === null ? send(404, 'not found\n') : send(200, body, type)
    }
    // Only files inside the folder, by their real path.
    const file = path.resolve(base, '.' + path.posix.normalize(urlPath))
    if (!inside(file)) return send(403, 'forbidden\n')
    let real
    try {
      real = await realpath(file)
    } catch (e) {
      const [code, why] = statusFor(e)
      return send(code, `${why}\n`)
    }
    if (!inside(real)) return send(403, 'forbidden\n')
    // A compressed copy that cannot be served (missing, a folder, gone
    // meanwhile, unreadable) gives way to the next, and at last to the file.
    let got = null
    let encoding = null
    for (const coding of encodingsFor(req.headers['accept-encoding'])) {
      const packed = await realpath(real + (coding === 'br' ? '.br' : '.gz')).catch(() => null)
      if (!packed || !inside(packed)) continue
      got = await readRegular(packed).catch(() => null)
      if (got) {
        encoding = coding
        break
      }
    }
    if (!got) {
      try {
        got = await readRegular(real)
      } catch (e) {
        const [code, why] = statusFor(e)
        return send(code, `${why}\n`)
      }
    }
    const etag = etagOf(got, encoding)
    const headers = {
      'Content-Type': type,
      Vary: 'Accept-Encoding',
      'Cache-Control': cacheControl(urlPath),
      ETag: etag,
      'Last-Modified': got.mtime.toUTCString(),
    }
    if (notModified(req, etag, got.mtime)) {
      res.writeHead(304, headers)
      return res.end()
    }
    if (encoding) headers['Content-Encoding'] = encoding
    headers['Content-Length'] = got.size
    res.writeHead(200, headers)
    res.end(req.method === 'HEAD' ? undefined : got.bytes)
  }

  const server = createServer((req, res) => {
    Promise.resolve()
      .then(() => answer(req, res))
      .catch((e) => {
        // What no status was planned for: told, and that answer ended.
        console.error(`web_serve: ${req.url}: ${e.message}`)
        if (!res.headersSent) {
          res.writeHead(500, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' })
          res.end('the server failed\n')
        } else {
          res.destroy()
        }
      })
  })
  // A client that breaks the protocol or goes away loses its connection only.
  server.on('clientError', (e, socket) => {
    if (socket.writable && !socket.writableEnded) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n')
    else socket.destroy()
  })
  return new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, '127.0.0.1', () => {
      const { port } = /** @type {import('node:net').AddressInfo} */ (server.address())
      resolve({ server, url: `http://127.0.0.1:${port}/` })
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
    if (e.folder !== undefined) {
      const why = e.code === 'ENOENT' ? 'there is no such folder (scripts/web.sh builds the site)' : e.code === 'ENOTDIR' ? 'it is not a folder' : e.message
      console.error(`web_serve: cannot serve ${folder}: ${why}`)
      process.exit(2)
    }
    const why = e.code === 'EADDRINUSE' ? 'it is taken (another server listens there)' : e.code === 'EACCES' ? 'this user may not listen on it' : e.message
    console.error(`web_serve: cannot serve on port ${port}: ${why}`)
    process.exit(1)
  }
}
