// Serves a static folder on localhost only (the web build's site, for trying
// it and for the browser tests). Any static web server does the same job.
//   node scripts/web_serve.mjs FOLDER [PORT]     (PORT 0: any free port)
import { createServer } from 'node:http'
import { readFile, stat } from 'node:fs/promises'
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
}

// overrides: URL path -> bytes to serve instead, or null for "not found"
// (how the tests put bad data on the server).
export function serve(root, { port = 0, overrides = new Map() } = {}) {
  const base = path.resolve(root)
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
      return body === null ? send(404, 'not found\n') : send(200, body, type)
    }
    // Only files inside the folder.
    const file = path.resolve(base, '.' + path.posix.normalize(urlPath))
    if (file !== base && !file.startsWith(base + path.sep)) return send(403, 'forbidden\n')
    try {
      if (!(await stat(file)).isFile()) return send(404, 'not found\n')
      send(200, await readFile(file), type)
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
  const [folder, port = '8000'] = process.argv.slice(2)
  if (!folder) {
    console.error('usage: node scripts/web_serve.mjs FOLDER [PORT]')
    process.exit(2)
  }
  const { url } = await serve(folder, { port: Number(port) })
  console.log(`Serving ${folder} at ${url} (Ctrl+C stops)`)
}
