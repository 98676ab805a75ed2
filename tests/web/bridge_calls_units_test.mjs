// The page's list of what the program calls on it is the program's own:
// every Module.page.NAME in page_bridge.cpp, no more, and the page's
// start-up check names what a page object lacks of it.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { test } from 'node:test'
import { fileURLToPath } from 'node:url'
import { kProgramCalls, kProgramReads, missingCalls } from '../../src/host/web/site/bridge_calls.js'

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..')

test("the list is page_bridge.cpp's calls and reads", () => {
  const source = readFileSync(path.join(root, 'src/host/web/page_bridge.cpp'), 'utf8')
  const calls = new Set()
  const reads = new Set()
  for (const [, name, call] of source.matchAll(/Module\.page\.(\w+)\s*(\()?/g)) (call ? calls : reads).add(name)
  assert.deepEqual([...kProgramCalls].sort(), [...calls].sort())
  assert.deepEqual([...kProgramReads].sort(), [...reads].sort())
})

test('the check names what a page lacks', () => {
  const whole = Object.fromEntries([...kProgramCalls.map((n) => [n, () => {}]), ...kProgramReads.map((n) => [n, false])])
  const without = (name, value) => {
    const page = { ...whole }
    if (value === undefined) delete page[name]
    else page[name] = value
    return page
  }
  const cases = [
    { page: whole, lacks: [] },
    { page: without('takeKey'), lacks: ['takeKey'] },
    { page: without('pushSound', 'not a function'), lacks: ['pushSound'] },
    // A read that is false is there: only a missing one is told.
    { page: without('recordsRun'), lacks: ['recordsRun'] },
    { page: {}, lacks: [...kProgramCalls, ...kProgramReads] },
  ]
  for (const c of cases) assert.deepEqual(missingCalls(c.page), c.lacks)
})
