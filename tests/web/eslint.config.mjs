// eslint's rules for the JavaScript of the page, its build, its server, the
// browser tests and the page's benchmarks (scripts/lint.sh js runs it from
// the top of the tree). The recommended rules, with each file's globals.
import js from '@eslint/js'
import globals from 'globals'

export default [
  { ignores: ['**/node_modules/', 'build*/', 'tests/web/golden.html'] },
  js.configs.recommended,
  {
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      // A catch left empty ignores on purpose (a process gone meanwhile).
      'no-empty': ['error', { allowEmptyCatch: true }],
      'no-new-func': 'error',
    },
  },
  // The page's modules (the program's glue, a global of its own, is marked where it is called).
  {
    files: ['src/host/web/site/*.js'],
    ignores: ['src/host/web/site/music_worklet.js', 'src/host/web/site/sw.js'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
  },
  {
    files: ['src/host/web/site/music_worklet.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { AudioWorkletProcessor: 'readonly', registerProcessor: 'readonly', sampleRate: 'readonly', currentFrame: 'readonly', currentTime: 'readonly' },
    },
  },
  {
    files: ['src/host/web/site/sw.js'],
    languageOptions: { sourceType: 'script', globals: globals.serviceworker },
  },
  // Node's, and in the tests and benchmarks the functions they hand to the
  // page, which run there.
  {
    files: ['**/*.mjs'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node } },
  },
  {
    files: ['tests/web/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
]
