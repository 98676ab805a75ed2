/*
 * Feeds an SDL device with mono 16-bit samples that SDL pulls through Callback on its own thread.
 * Open starts the device running at once, and playing_ decides whether a callback gets the
 * player's output or silence. Start, SetVolumes and Stop hold the device lock while they touch the
 * player, so no callback sees a half-made change; with no device open they call it unlocked.
 */
#include "host/sdl_audio.h"

#include <cstring>

#include "host/sdl_quiet_stderr.h"

#if __has_include("host/module_player.h")
#include "host/module_player.h"
#else
// Until the module player lands: a silent stand-in with its interface.
namespace host {
class ModulePlayer {
 public:
  int Start(const std::string&, unsigned) { return 0; }
  void SetVolumes(const uint8_t*) {}
  void Stop() {}
  void Render(int16_t* out, size_t n) { std::memset(out, 0, n * sizeof *out); }
};
}  // namespace host
#endif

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
  if (device_ == 0) return false;
  // SDL opens a device paused; without this the callback would not run.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioOut::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void AudioOut::Callback(void* self, Uint8* stream, int len) {
  auto* out = static_cast<AudioOut*>(self);
  auto* samples = reinterpret_cast<int16_t*>(stream);
  // len counts bytes: 512 bytes are 256 samples.
  const size_t n = static_cast<size_t>(len) / sizeof(int16_t);
  if (out->playing_) {
    out->player_->Render(samples, n);
  } else {
    std::memset(stream, 0, static_cast<size_t>(len));
  }
}

int AudioOut::Start(const std::string& path, unsigned rate) {
  // Reopening comes before the lock, since it replaces the device the lock belongs to. If it
  // fails, device_ is 0 and the player still starts, so rc tells only the player's result.
  if (device_ != 0 && rate != rate_) Open(rate);
  if (device_ != 0) SDL_LockAudioDevice(device_);
  const int rc = player_->Start(path, rate);
  playing_ = rc == 0;
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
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
  playing_ = false;
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

}  // namespace host::sdl
