// What the audio thread gives music_worklet.js (an AudioWorkletGlobalScope),
// which TypeScript's libraries do not describe.

declare class AudioWorkletProcessor {
  readonly port: MessagePort
}

// What the page gives the soundtrack's player (music.js).
interface SoundtrackPlayerOptions {
  rate: number
  hearSeconds?: number
}

declare function registerProcessor(
  name: string,
  processor: new (options: { processorOptions: SoundtrackPlayerOptions }) => AudioWorkletProcessor,
): void

declare const sampleRate: number
declare const currentFrame: number
declare const currentTime: number
