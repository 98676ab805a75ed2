// The --serve server: a link inside the site to a file outside it is not
// followed, one that stays inside is; no request can end it (a folder where
// a compressed copy would be, a FIFO, an unreadable file, files replaced
// while they are served); Accept-Encoding's q-values choose the copy; ETag
// and Last-Modified give 304; a missing folder, a bad or taken port is one
// line and an exit code, from web_serve.mjs and from web.sh --serve --port.
import assert from 'node:assert/strict'
import { execFileSync, spawn, spawnSync } from 'node:child_process'
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, renameSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { request } from 'node:http'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { brotliCompressSync, gzipSync } from 'node:zlib'
import { serve, sourceDir } from './support.mjs'

// One request as it goes over the wire (no decoding): {status, headers, body}.
function raw(url, headers = {}, method = 'GET') {
  return new Promise((resolve, reject) => {
    const r = request(url, { method, headers, timeout: 10000 }, (res) => {
      const parts = []
      res.on('data', (d) => parts.push(d))
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }))
      res.on('error', reject)
    })
    r.on('timeout', () => r.destroy(new Error(`${url}: no answer in 10 s`)))
    r.on('error', reject)
    r.end()
  })
}

// web_serve.mjs as its own process (a request that kills it must not kill
// the test): its URL once it listens, and how it ended if it did.
async function startServer(site) {
  const child = spawn(process.execPath, [path.join(sourceDir, 'scripts/web_serve.mjs'), site, '0'], { stdio: ['ignore', 'pipe', 'pipe'] })
  let err = ''
  child.stderr.on('data', (d) => (err += d))
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, err })))
  const url = await new Promise((resolve, reject) => {
    let out = ''
    child.stdout.on('data', (d) => {
      out += d
      const m = /at (http:\S+)/.exec(out)
      if (m) resolve(m[1])
    })
    ended.then((e) => reject(new Error(`web_serve ended at its start: ${JSON.stringify(e)}`)))
  })
  return { url, ended, child }
}

const dir = mkdtempSync(path.join(tmpdir(), 'preview-serve-'))
try {
  const site = path.join(dir, 'site')
  mkdirSync(site)
  writeFileSync(path.join(dir, 'secret.txt'), 'not for the web\n')
  writeFileSync(path.join(site, 'inside.txt'), 'shown\n')
  symlinkSync(path.join(dir, 'secret.txt'), path.join(site, 'out.txt'))
  symlinkSync(dir, path.join(site, 'up'))
  symlinkSync('inside.txt', path.join(site, 'alias.txt'))
  const { server, url } = await serve(site)
  try {
    const get = async (p) => {
      const r = await fetch(url + p)
      return [r.status, await r.text()]
    }
    assert.deepEqual(await get('inside.txt'), [200, 'shown\n'])
    assert.deepEqual(await get('alias.txt'), [200, 'shown\n'], 'a link inside the site')
    for (const p of ['out.txt', 'up/secret.txt', '..%2fsecret.txt']) {
      const [status, body] = await get(p)
      assert.ok(status === 403 || status === 404, `${p}: ${status}`)
      assert.doesNotMatch(body, /not for the web/, `${p} was served`)
    }
  } finally {
    server.close()
  }

  // Requests that used to end the server. Each must get a status, and the
  // server must be there for the next.
  const hard = path.join(dir, 'hard')
  mkdirSync(hard)
  const text = 'the whole text\n'.repeat(100)
  for (const name of ['t.txt', 'f.txt', 'u.txt', 'v.txt']) writeFileSync(path.join(hard, name), text)
  mkdirSync(path.join(hard, 't.txt.br'))
  execFileSync('mkfifo', [path.join(hard, 'f.txt.gz'), path.join(hard, 'fifo.txt')])
  writeFileSync(path.join(hard, 'u.txt.br'), brotliCompressSync(text))
  chmodSync(path.join(hard, 'u.txt.br'), 0)
  chmodSync(path.join(hard, 'v.txt'), 0)
  // As root every file can be read: then the unreadable ones are served.
  const root = process.getuid() === 0
  const cases = [
    { name: 'a folder where the brotli copy would be', path: 't.txt', encoding: 'br', want: [200, text] },
    { name: 'a FIFO where the gzip copy would be', path: 'f.txt', encoding: 'gzip', want: [200, text] },
    { name: 'a FIFO', path: 'fifo.txt', want: [404] },
    { name: 'an unreadable brotli copy', path: 'u.txt', encoding: 'br', want: root ? [200, brotliCompressSync(text)] : [200, text] },
    { name: 'an unreadable file', path: 'v.txt', want: root ? [200, text] : [403] },
    { name: 'a folder', path: 't.txt.br', want: [404] },
  ]
  const hardServer = await startServer(hard)
  try {
    for (const c of cases) {
      const r = await raw(hardServer.url + c.path, c.encoding ? { 'Accept-Encoding': c.encoding } : {})
      assert.equal(r.status, c.want[0], c.name)
      if (c.want[1] !== undefined) assert.deepEqual(r.body, Buffer.from(c.want[1]), c.name)
    }

    // Files replaced while they are served, as web.sh did under a running
    // server: every answer is a 404, a 503 or the bytes of one version as
    // they were when read (all of them, or the start of one still being
    // copied), with a length that matches; never a mix, never the server's end.
    const versions = [Buffer.from('first version\n'.repeat(5000)), Buffer.from('second, longer version\n'.repeat(7000))]
    for (const [i, v] of versions.entries()) writeFileSync(path.join(dir, `v${i}`), v)
    const target = path.join(hard, 'r.txt')
    copyFileSync(path.join(dir, 'v0'), target)
    writeFileSync(target + '.gz', gzipSync(versions[0]))
    let replacing = true
    const replacer = (async () => {
      for (let i = 0; replacing; ++i) {
        rmSync(target, { force: true })
        await new Promise((r) => setImmediate(r))
        copyFileSync(path.join(dir, `v${i % 2}`), target)
        if (i % 3 === 0) renameSync(target + '.gz', target + '.gz.old')
        else if (i % 3 === 1) renameSync(target + '.gz.old', target + '.gz')
        await new Promise((r) => setImmediate(r))
      }
    })()
    const seen = new Set()
    try {
      for (let round = 0; round < 40; ++round) {
        const answers = await Promise.all(Array.from({ length: 8 }, () => raw(hardServer.url + 'r.txt')))
        for (const r of answers) {
          seen.add(r.status)
          const begun = versions.some((v) => v.subarray(0, r.body.length).equals(r.body))
          assert.ok(r.status === 404 || r.status === 503 || (r.status === 200 && begun), `a replaced file: ${r.status}, ${r.body.length} bytes`)
          if (r.status === 200) assert.equal(Number(r.headers['content-length']), r.body.length)
        }
      }
    } finally {
      replacing = false
      await replacer
    }
    assert.ok(seen.has(200), 'a replaced file was never served')
    const settled = await raw(hardServer.url + 'r.txt')
    assert.ok(settled.status === 200 && versions.some((v) => v.equals(settled.body)), 'a replaced file once it stays')
    const last = await raw(hardServer.url + 't.txt')
    assert.equal(last.status, 200, 'the server after all that')
  } finally {
    hardServer.child.kill()
    const { err } = await hardServer.ended
    assert.doesNotMatch(err, /ERR_|Error/, 'what the server said')
  }

  // Accept-Encoding's q-values choose the copy: the best the browser takes.
  const packed = path.join(dir, 'packed')
  mkdirSync(packed)
  writeFileSync(path.join(packed, 'p.txt'), text)
  writeFileSync(path.join(packed, 'p.txt.br'), brotliCompressSync(text))
  writeFileSync(path.join(packed, 'p.txt.gz'), gzipSync(text))
  const { server: packedServer, url: packedUrl } = await serve(packed)
  try {
    for (const [accept, want] of [
      ['br, gzip', 'br'],
      ['gzip', 'gzip'],
      ['br;q=0, gzip', 'gzip'],
      ['br;q=0.4, gzip;q=0.5', 'gzip'],
      ['BR;Q=1', 'br'],
      ['*', 'br'],
      ['*;q=0', undefined],
      ['gzip;q=0, *', 'br'],
      ['br;q=0, gzip;q=0.000', undefined],
      ['identity', undefined],
      ['', undefined],
    ]) {
      const r = await raw(packedUrl + 'p.txt', { 'Accept-Encoding': accept })
      assert.equal(r.status, 200, accept)
      assert.equal(r.headers['content-encoding'], want, `Accept-Encoding: ${accept}`)
      assert.equal(Number(r.headers['content-length']), r.body.length, accept)
    }

    // Asked again with what the first answer said: 304 without a body, for
    // each encoding its own tag; a changed file is sent again.
    const first = await raw(packedUrl + 'p.txt', { 'Accept-Encoding': 'br' })
    const plain = await raw(packedUrl + 'p.txt')
    assert.ok(first.headers.etag && first.headers['last-modified'], 'ETag and Last-Modified')
    assert.notEqual(first.headers.etag, plain.headers.etag, 'one ETag for each encoding')
    for (const headers of [
      { 'Accept-Encoding': 'br', 'If-None-Match': first.headers.etag },
      { 'Accept-Encoding': 'br', 'If-None-Match': `"other", ${first.headers.etag}` },
      { 'If-Modified-Since': plain.headers['last-modified'] },
    ]) {
      const again = await raw(packedUrl + 'p.txt', headers)
      assert.equal(again.status, 304, JSON.stringify(headers))
      assert.equal(again.body.length, 0)
      assert.equal(again.headers['cache-control'], 'no-cache')
    }
    const stale = await raw(packedUrl + 'p.txt', { 'If-None-Match': first.headers.etag })
    assert.equal(stale.status, 200, "another encoding's tag")
    const head = await raw(packedUrl + 'p.txt', {}, 'HEAD')
    assert.deepEqual([head.status, head.body.length, head.headers.etag], [200, 0, plain.headers.etag])
    writeFileSync(path.join(packed, 'p.txt'), text + 'more\n')
    const changed = await raw(packedUrl + 'p.txt', { 'If-None-Match': plain.headers.etag })
    assert.equal(changed.status, 200, 'a changed file')
    assert.equal(changed.body.toString(), text + 'more\n')
  } finally {
    packedServer.close()
  }

  const run = (cmd, args) => {
    const r = spawnSync(cmd, args, { encoding: 'utf8', timeout: 20000 })
    return { status: r.status, lines: r.stderr.trim().split('\n') }
  }
  const serveScript = path.join(sourceDir, 'scripts/web_serve.mjs')
  for (const port of ['abc', '70000', '-1']) {
    const r = run(process.execPath, [serveScript, site, port])
    assert.equal(r.status, 2, `port ${port}`)
    assert.deepEqual(r.lines, [`web_serve: the port must be a number from 0 to 65535, not "${port}"`])
  }
  for (const [folder, why] of [
    [path.join(dir, 'nowhere'), 'there is no such folder (scripts/web.sh builds the site)'],
    [path.join(site, 'inside.txt'), 'it is not a folder'],
  ]) {
    const r = run(process.execPath, [serveScript, folder, '0'])
    assert.equal(r.status, 2, folder)
    assert.deepEqual(r.lines, [`web_serve: cannot serve ${folder}: ${why}`])
  }
  const web = run('bash', [path.join(sourceDir, 'scripts/web.sh'), '--serve', '--port', 'abc'])
  assert.equal(web.status, 2)
  assert.deepEqual(web.lines, ['web.sh: the port must be a number from 0 to 65535, not "abc"'])

  const { server: taken } = await serve(site)
  try {
    const port = taken.address().port
    // Asynchronous: the taken port is this process's own server.
    const child = spawn(process.execPath, [serveScript, site, String(port)], { stdio: ['ignore', 'ignore', 'pipe'] })
    let err = ''
    child.stderr.on('data', (d) => (err += d))
    const status = await new Promise((resolve) => child.on('exit', resolve))
    assert.equal(status, 1)
    assert.deepEqual(err.trim().split('\n'), [`web_serve: cannot serve on port ${port}: it is taken (another server listens there)`])
  } finally {
    taken.close()
  }
  console.log('serve: links out of the site refused; no request ends it; q-values and 304 kept; a missing folder, bad and taken ports one line each')
} finally {
  rmSync(dir, { recursive: true, force: true })
}
