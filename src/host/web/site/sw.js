// The page offline: after one visit the whole site (program, data set,
// page) is in a cache of this version, and the page plays from it without a
// network. The build writes the version and the files (a new site is a new
// version: the browser installs it beside the old, and the old cache goes
// once the new one is whole).
const kVersion = '@VERSION@'
const kFiles = ['@FILES@']
const kCache = `preview-${kVersion}`

self.addEventListener('install', (e) => {
  e.waitUntil(
    caches
      .open(kCache)
      .then((cache) => cache.addAll(kFiles))
      .then(() => self.skipWaiting()),
  )
})

self.addEventListener('activate', (e) => {
  e.waitUntil(
    caches
      .keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('preview-') && k !== kCache).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()),
  )
})

// The cache first (it holds one whole version), the network for the rest.
self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url)
  if (e.request.method !== 'GET' || url.origin !== location.origin) return
  e.respondWith(
    caches.open(kCache).then((cache) =>
      cache.match(e.request, { ignoreSearch: true }).then((hit) => hit || fetch(e.request)),
    ),
  )
})
