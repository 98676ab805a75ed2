// Sound output: SDL's audio thread pulls mono samples from the module player
// at the rate the show asked for; SDL converts them for the device.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/viewer_controls.h"

namespace host {
class ModulePlayer;
}

namespace host::sdl {

class AudioOut {
 public:
  AudioOut();
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // False when there is no sound device; the other calls still work, silently.
  bool Open(unsigned rate);
  void Close();

  // Called from the demo thread, each locked against the audio thread.
  int Start(const std::string& path, unsigned rate);
  void SetVolumes(const uint8_t volumes[4]);
  void Stop();

  // The viewer's: the sound held (a pause, a jump ahead), the speakers'
  // gain, and the samples a jump ahead passes over, rendered unheard so the
  // music goes on at the show's time.
  void Hold(bool on);
  void SetGain(const SoundGain& gain);
  void Skip(uint64_t ns);

 private:
  static void Callback(void* self, Uint8* stream, int len);

  SDL_AudioDeviceID device_ = 0;
  unsigned rate_ = 0;
  std::unique_ptr<ModulePlayer> player_;
  bool playing_ = false;  // a module started and not stopped
  unsigned playRate_ = 0;
  uint64_t skippedNs_ = 0;  // since the module started, and the samples that makes
  uint64_t skippedSamples_ = 0;
  bool held_ = false;
  SoundGain gain_;  // read by the audio thread under the device's lock
};

}  // namespace host::sdl
