// What the page's modules share with the other scripts of index.html: the
// program's glue (preview.js, a classic script), what index.html's own script
// has already asked for, and what the page shows its tests.

// The program's module as its glue gives it: its files, memory and exports.
interface PreviewModule {
  FS: { mkdir(path: string): void; writeFile(path: string, bytes: Uint8Array): void }
  HEAPU8: Uint8Array
  callMain(args: string[]): void
  _preview_scale_source(): number
  _preview_scale_picture(width: number, height: number, whole: number): number
  _preview_scale_pixels(): number
  _preview_scale_spans(): number
}

interface PreviewOptions {
  page: object
  instantiateWasm(imports: WebAssembly.Imports, received: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void): object
  print(s: string): void
  printErr(s: string): void
}

declare function PreviewProgram(options: PreviewOptions): Promise<PreviewModule>

// A download index.html's script follows: when it last sent something, how
// much, whether the server answered and whether it is all in.
interface EarlyHeard {
  at: number
  bytes: number
  answered: boolean
  done: boolean
}

interface Window {
  previewEarly?: {
    files: Record<string, Promise<Uint8Array | null>>
    heard?: Record<string, EarlyHeard>
    compiled?: Promise<WebAssembly.Module>
  }
  preview?: object
}
