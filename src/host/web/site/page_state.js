// @ts-check
// What the page saw, for the person's status line, the tests and the
// benchmark (window.preview, once the page has started), and what the
// page's address asks of it.

// What the address asks for: a scripted run (?run=KEYS), a timed run
// (?timeline=SECONDS), the tests' hooks alone (?test; both runs have them
// too), and how long a stalled download is waited for (?stall=MS, 20 s by
// default).
const query = new URLSearchParams(location.search)
export const address = {
  script: query.get('run'),
  scripted: query.get('run') !== null,
  timelineSeconds: Number(query.get('timeline')) || 0,
  testMode: query.has('run') || query.has('timeline') || query.has('test'),
  stallMs: Number(query.get('stall')) || 20000,
  start: query.get('start'), // a part or a time to begin at (?start=credits)
}

export const state = {
  phase: 'loading', // loading, running, ended
  exitCode: null,
  graphics: false,
  shownFrame: -1, // the frame on the picture canvas
  keys: [], // keys as the program took them: {character, scan, atNs}
  timeOfDay: null, // hundredths since midnight the program started with
  compiledMs: null, // page time (performance.now) when the program was compiled
  loadedMs: null, // page time when the program started
  questionMs: null, // page time when the program first waited for a key
  textRows: [],
  // The sound: module starts and load failures (codes), what the audio
  // context did, samples played on time and late (silence) in the worklet.
  music: { state: null, closed: false, contextRan: false, starts: 0, failures: [], errors: [], playedSamples: 0, lateSamples: 0, leadMs: 0 },
  soundSamples: 0, // of the soundtrack handed over by the program
  lateness: { count: 0, sumMs: 0, maxMs: 0 }, // retrace waits, by the page's clock
  programMs: 0, // time the program ran (between its waits)
  parts: [], // {name, frame}: the parts of the show as they began
}
