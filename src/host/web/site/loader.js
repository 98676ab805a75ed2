// @ts-check
// The program and the data set from the server: what index.html's script
// already asked for while the page loaded, else fetched here, each told in
// words when it does not come (missing, a server error, cut off, stalled, not
// the file its name says).
import { address, state } from './page_state.js'

export const kDataFiles = ['preview.gfx', 'preview1.sfx', 'preview2.sfx', 'preview3.sfx']

// A download the server stops sending for this long is given up.
const kStallMs = address.stallMs

// The program's and the data set's names as published (the build names them
// by their contents); a file not listed is published as it is named.
const kPublished = JSON.parse(document.getElementById('site-files')?.textContent || '{}')

// Why a download failed, in words for the status line.
export class LoadError extends Error {}

// The whole file of that name, or null when the server does not have it
// (404); any other failure (another HTTP status, a download cut off or
// stalled) is a LoadError with the reason, told by the file's own name.
// streamTo, if given, gets a copy of the body as it arrives. again: the
// bytes that came first were not what the file's name says (a file cut short
// while the site was copied, kept by the browser): asked for past the
// browser's cache and its preloads (Chromium hands a preloaded response to a
// later fetch of the same URL whatever its cache mode).
async function fetchWhole(name, streamTo = null, again = false) {
  const url = (kPublished[name] || name) + (again ? '?again' : '')
  const abort = new AbortController()
  let timer = null
  const stalled = () => {
    clearTimeout(timer)
    timer = setTimeout(() => abort.abort(), kStallMs)
  }
  stalled()
  try {
    let response
    try {
      // Past the browser's cache unless that holds what the server has: a
      // file named by its contents may be kept there for good, even one
      // that was cut short while the site was copied.
      response = await fetch(url, { signal: abort.signal, cache: again ? 'reload' : 'no-cache' })
    } catch (e) {
      throw new LoadError(abort.signal.aborted ? `${name}: the server sent nothing for ${kStallMs / 1000} s` : `${name}: ${e.message}`)
    }
    if (response.status === 404) return null
    if (!response.ok) throw new LoadError(`${name}: the server answered ${response.status} ${response.statusText}`.trim())
    let body = response.body
    if (streamTo) {
      const [copy, rest] = body.tee()
      streamTo(copy)
      body = rest
    }
    const reader = body.getReader()
    const parts = []
    let size = 0
    for (;;) {
      stalled()
      let chunk
      try {
        chunk = await reader.read()
      } catch {
        throw new LoadError(
          abort.signal.aborted
            ? `${name}: the download stopped (nothing for ${kStallMs / 1000} s after ${size} bytes)`
            : `${name}: the download was cut off after ${size} bytes`,
        )
      }
      if (chunk.done) break
      parts.push(chunk.value)
      size += chunk.value.length
    }
    const whole = new Uint8Array(size)
    let at = 0
    for (const p of parts) {
      whole.set(p, at)
      at += p.length
    }
    return whole
  } finally {
    clearTimeout(timer)
  }
}

// Whether bytes are what the published name of that file says (its name
// holds the first 16 hex digits of their SHA-256); true for a file not
// named so, a file the server does not have, or where the browser gives no
// digests (a page not served securely).
async function asNamed(name, bytes) {
  const digest = /\.([0-9a-f]{16})\.[a-z0-9]+$/.exec(kPublished[name] || '')
  if (!digest || bytes === null || !globalThis.crypto?.subtle) return true
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))
  return Array.from(hash.subarray(0, 8), (b) => b.toString(16).padStart(2, '0')).join('') === digest[1]
}

// What index.html's script got while the page loaded (a promise), as
// {value}, or null when that did not work. A file that has sent nothing for
// kStallMs (index.html notes when each last sent something) is a LoadError,
// as one fetched here is: it is not asked for again, which would double the
// wait; one all in is waited for (the program may still compile). Anything
// index.html does not note, not there after kStallMs, is null.
/**
 * @template T
 * @param {Promise<T> | undefined} got
 * @param {string | null} name
 * @returns {Promise<{ value: T } | null>}
 */
function early(got, name = null) {
  if (!got) return Promise.resolve(null)
  const heard = name && kEarly.heard?.[name]
  let timer = null
  const stalled = new Promise((resolve, reject) => {
    const check = () => {
      if (heard?.done) return
      const quiet = heard ? performance.now() - heard.at : kStallMs
      if (quiet < kStallMs) {
        timer = setTimeout(check, kStallMs - quiet)
      } else if (!heard) {
        resolve(null)
      } else {
        const seconds = kStallMs / 1000
        reject(
          new LoadError(
            heard.answered
              ? `${name}: the download stopped (nothing for ${seconds} s after ${heard.bytes} bytes)`
              : `${name}: the server sent nothing for ${seconds} s`,
          ),
        )
      }
    }
    timer = setTimeout(check, heard ? 0 : kStallMs)
  })
  return Promise.race([got.then((value) => ({ value }), () => null), stalled]).finally(() => clearTimeout(timer))
}
const kEarly = window.previewEarly || { files: {} }

// The program fetched here, compiled as it arrives.
/** @returns {Promise<WebAssembly.Module>} */
function compiledHere() {
  let compiling = null
  const streamed = WebAssembly.compileStreaming
    ? (stream) => {
        compiling = WebAssembly.compileStreaming(new Response(stream, { headers: { 'Content-Type': 'application/wasm' } }))
        compiling.catch(() => {}) // a download cut off is told by fetchWhole
      }
    : null
  return fetchWhole('preview.wasm', streamed).then((wasm) => {
    if (!wasm) throw new LoadError('preview.wasm: the server does not have it')
    return compiling || WebAssembly.compile(wasm)
  })
}

// Why the program's glue (preview.js, a classic script before this one) did
// not give the program, as a LoadError that names the file.
async function glueMissing() {
  const bytes = await fetchWhole('preview.js').catch((e) => e)
  if (bytes instanceof Error) return bytes instanceof LoadError ? bytes : new LoadError(`preview.js: ${bytes.message}`)
  if (bytes === null) return new LoadError('preview.js: the server does not have it')
  if (!(await asNamed('preview.js', bytes))) {
    return new LoadError(`preview.js: its ${bytes.length} bytes are not the file its name says (cut short or changed)`)
  }
  return new LoadError('preview.js: it does not start the program (it is not this site\'s)')
}

// The program, ready to run (its glue given the page object), and the data
// set in its files.
export async function load(page) {
  // The data set downloads while the program compiles.
  const compiled = early(kEarly.compiled, 'preview.wasm')
    .then((got) => (got ? got.value : compiledHere()))
    .then((m) => {
      state.compiledMs = performance.now()
      return m
    })
  const download = Promise.all(
    kDataFiles.map((n) =>
      early(kEarly.files[`data/${n}`], `data/${n}`).then(async (got) =>
        !got ? fetchWhole(`data/${n}`) : (await asNamed(`data/${n}`, got.value)) ? got.value : fetchWhole(`data/${n}`, null, true),
      ),
    ),
  )
  download.catch(() => {}) // told below, once the program is ready for it
  // The program's glue readies itself while the program compiles and the
  // data set is still arriving; a compile or instantiation that fails ends
  // the wait.
  let instantiated = null
  if (typeof PreviewProgram !== 'function') throw await glueMissing()
  // eslint-disable-next-line no-undef
  const ready = PreviewProgram({
    page,
    instantiateWasm: (imports, received) => {
      instantiated = compiled.then((wasmModule) =>
        WebAssembly.instantiate(wasmModule, imports).then((instance) => received(instance, wasmModule)),
      )
      instantiated.catch(() => {}) // told by the race below
      return {}
    },
    print: (s) => console.log(s),
    printErr: (s) => console.warn(s),
  })
  const module = await Promise.race([ready, (instantiated || compiled).then(() => ready)])
  const files = await download
  // A file the server does not have is simply absent: the program's own
  // start-up check reports it, as on a PC.
  const program = module
  program.FS.mkdir('/data')
  kDataFiles.forEach((name, i) => {
    if (files[i]) program.FS.writeFile(`/data/${name}`, files[i])
  })
  return { program, files }
}
