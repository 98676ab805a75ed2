// @ts-check
// The page offline: after one visit the whole site (program, data set,
// page) is in a cache of this version, and the page plays from it without a
// network. The build writes the version and the files (a new site is a new
// version: the browser installs it beside the old, and the old cache goes
// once the new one is whole).
//
// A file named by its contents (preview.<digest>.wasm, data/preview1.<digest>.sfx)
// is kept and served from the cache only when its body has that digest: a
// file cut short while the site was copied would otherwise be kept for good
// and fail the page on every later visit.
const kVersion = '@VERSION@'
const kFiles = ['@FILES@']
const kCache = `preview-${kVersion}`
const sw = /** @type {ServiceWorkerGlobalScope} */ (/** @type {unknown} */ (self))

// The digest a file's published name holds (the first 16 hex digits of its
// SHA-256), or null for a file not named by its contents.
function namedDigest(url) {
  const m = /\.([0-9a-f]{16})\.[a-z0-9]+$/.exec(new URL(url, location.href).pathname)
  return m ? m[1] : null
}

async function digestOf(response) {
  const bytes = await response.clone().arrayBuffer()
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))
  return Array.from(hash.subarray(0, 8), (b) => b.toString(16).padStart(2, '0')).join('')
}

// Whether a response may be kept (and served from the cache): a whole
// answer, with the digest its name holds.
async function sound(url, response) {
  if (!response || !response.ok || response.type === 'opaque') return false
  const want = namedDigest(url)
  return want === null || (await digestOf(response)) === want
}

// A file from the network as its name says it is: asked again past the
// browser's own cache when that gave other bytes. null when no answer had
// them.
async function fetchSound(request) {
  const first = await fetch(request)
  if (await sound(request.url, first)) return first
  if (namedDigest(request.url) === null) return null
  const again = await fetch(request.url, { cache: 'reload' })
  return (await sound(request.url, again)) ? again : null
}

sw.addEventListener('install', (e) => {
  e.waitUntil(
    caches
      .open(kCache)
      .then((cache) =>
        Promise.all(
          kFiles.map(async (f) => {
            const request = new Request(f)
            const response = await fetchSound(request)
            if (!response) throw new Error(`${f}: the server did not send it whole`)
            await cache.put(request, response)
          }),
        ),
      )
      .then(() => sw.skipWaiting()),
  )
})

sw.addEventListener('activate', (e) => {
  e.waitUntil(
    caches
      .keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('preview-') && k !== kCache).map((k) => caches.delete(k))))
      .then(() => sw.clients.claim()),
  )
})

// A cached file checked once in this worker's life is not checked again.
const checked = new Set()

// The cache first (it holds one whole version), the network for the rest.
// A cached file whose body is not what its name says is dropped and taken
// from the network again, and kept once it is whole.
async function answer(request) {
  const cache = await caches.open(kCache)
  const hit = await cache.match(request, { ignoreSearch: true })
  if (hit) {
    if (checked.has(hit.url || request.url) || (await sound(request.url, hit))) {
      checked.add(hit.url || request.url)
      return hit
    }
    await cache.delete(request, { ignoreSearch: true })
  }
  if (!hit || namedDigest(request.url) === null) return fetch(request)
  const fresh = await fetchSound(request).catch(() => null)
  if (!fresh) return fetch(request.url, { cache: 'reload' })
  await cache.put(request.url, fresh.clone())
  return fresh
}

sw.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url)
  if (e.request.method !== 'GET' || url.origin !== location.origin) return
  e.respondWith(answer(e.request))
})
