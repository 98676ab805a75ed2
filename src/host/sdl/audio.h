// Sound output: SDL's audio thread pulls mono samples from the module player
// at the rate the show asked for; SDL converts them for the device.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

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

 private:
  static void Callback(void* self, Uint8* stream, int len);

  SDL_AudioDeviceID device_ = 0;
  unsigned rate_ = 0;
  std::unique_ptr<ModulePlayer> player_;
};

}  // namespace host::sdl
