#include "host/sdl/audio.h"

#include "host/sdl/quiet_stderr.h"
#include "host/xmp/module_player.h"

namespace host::sdl {

namespace {
constexpr Uint16 kBufferSamples = 256;  // 32 ms at 8000 Hz
}

AudioOut::AudioOut() : player_(std::make_unique<ModulePlayer>()) {}

AudioOut::~AudioOut() {
  Close();
}

bool AudioOut::Open(unsigned rate) {
  Close();
  QuietStderr quiet;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &AudioOut::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  rate_ = rate;
  // Paused until a module plays: no wake-ups of the audio thread for silence.
  return device_ != 0;
}

void AudioOut::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void AudioOut::Callback(void* self, Uint8* stream, int len) {
  auto* out = static_cast<AudioOut*>(self);
  auto* samples = reinterpret_cast<int16_t*>(stream);
  const size_t n = static_cast<size_t>(len) / sizeof(int16_t);
  // The player writes silence itself when stopped or past the song's end.
  out->player_->Render(samples, n);
}

int AudioOut::Start(const std::string& path, unsigned rate) {
  if (device_ != 0 && rate != rate_) Open(rate);
  if (device_ != 0) SDL_LockAudioDevice(device_);
  const int rc = player_->Start(path, rate);
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
  if (device_ != 0 && rc == 0) SDL_PauseAudioDevice(device_, 0);
  return rc;
}

void AudioOut::SetVolumes(const uint8_t volumes[4]) {
  if (device_ != 0) SDL_LockAudioDevice(device_);
  player_->SetVolumes(volumes);
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void AudioOut::Stop() {
  if (device_ != 0) SDL_LockAudioDevice(device_);
  player_->Stop();
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
  if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
}

}  // namespace host::sdl
