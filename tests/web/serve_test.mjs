// The --serve server: a link inside the site to a file outside it is not
// followed, one that stays inside is; a bad or taken port is one line and an
// exit code, from web_serve.mjs and from web.sh --serve --port.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { serve, sourceDir } from './support.mjs'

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
  const web = run('bash', [path.join(sourceDir, 'scripts/web.sh'), '--serve', '--port', 'abc'])
  assert.equal(web.status, 2)
  assert.deepEqual(web.lines, ['web.sh: the port must be a number from 0 to 65535, not "abc"'])

  const { server: taken } = await serve(site)
  try {
    const port = taken.address().port
    // Asynchronous: the taken port is this process's own server.
    const { spawn } = await import('node:child_process')
    const child = spawn(process.execPath, [serveScript, site, String(port)], { stdio: ['ignore', 'ignore', 'pipe'] })
    let err = ''
    child.stderr.on('data', (d) => (err += d))
    const status = await new Promise((resolve) => child.on('exit', resolve))
    assert.equal(status, 1)
    assert.deepEqual(err.trim().split('\n'), [`web_serve: cannot serve on port ${port}: it is taken (another server listens there)`])
  } finally {
    taken.close()
  }
  console.log('serve: links out of the site refused; bad and taken ports one line each, exit 2 and 1')
} finally {
  rmSync(dir, { recursive: true, force: true })
}
