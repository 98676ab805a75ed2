// @ts-check
// What the program asks of the page object (page_bridge.cpp calls each of
// these as Module.page.NAME), listed once: the page checks its object
// against it before the program starts, and a test holds it to
// page_bridge.cpp. A page and a program of different builds would
// otherwise fail mid-show on the first call the page does not have.
export const kProgramCalls = [
  'clockMs',
  'displayMs',
  'wallMs',
  'clockReaches',
  'yieldNow',
  'nextKey',
  'takeKey',
  'noteKey',
  'noteLateness',
  'timeOfDayHundredths',
  'presentPicture',
  'showGraphics',
  'presentText',
  'pushSound',
  'musicStarted',
  'musicChosen',
  'noteFrame',
  'notePart',
  'noteConsole',
  'programEnded',
  'takeAction',
  'jumpBegins',
  'jumpLanded',
  'startRefused',
]
// Read, not called.
export const kProgramReads = ['recordsRun']

// What page lacks of them, by name.
export function missingCalls(page) {
  return [
    ...kProgramCalls.filter((name) => typeof page[name] !== 'function'),
    ...kProgramReads.filter((name) => !(name in page)),
  ]
}
