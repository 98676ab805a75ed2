/*
 * Feeds a module player's samples to an SDL device through a pull callback on SDL's audio thread.
 * The control methods change the player or the gain under the device lock, which keeps the
 * callback out meanwhile. With no device open the locking and pausing are skipped, but the player
 * still runs. The device runs only while a module plays and no hold is on.
 */
#include "host/sdl/audio.h"

#include <algorithm>

#include "host/host.h"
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
  // With no format changes allowed, SDL converts as needed, so the callback can count on 16-bit
  // mono whatever the device takes.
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
  out->gain_.Apply(samples, n);
}

int AudioOut::Start(const std::string& path, unsigned rate) {
  // Done before locking, since Open closes the old device; it may leave none, so device_ is tested
  // again.
  if (device_ != 0 && rate != rate_) Open(rate);
  if (device_ != 0) SDL_LockAudioDevice(device_);
  const int rc = player_->Start(path, rate);
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
  playing_ = rc == 0;
  playRate_ = rate;
  skippedNs_ = 0;
  skippedSamples_ = 0;
  // Under a hold the device stays paused, and Hold(false) starts it.
  if (device_ != 0 && playing_ && !held_) SDL_PauseAudioDevice(device_, 0);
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
  playing_ = false;
  if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
}

void AudioOut::Hold(bool on) {
  held_ = on;
  if (device_ != 0 && playing_) SDL_PauseAudioDevice(device_, on ? 1 : 0);
}

void AudioOut::SetGain(const SoundGain& gain) {
  if (device_ != 0) SDL_LockAudioDevice(device_);
  gain_ = gain;
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void AudioOut::Skip(uint64_t ns) {
  if (!playing_) return;
  skippedNs_ += ns;
  // Computed from the running total so fractions of a sample carry over: at 8000 Hz, two skips of
  // 100,000 ns give 0, then 1 sample.
  const uint64_t due = static_cast<uint64_t>(static_cast<Wide>(skippedNs_) * playRate_ / 1'000'000'000u);
  uint64_t samples = due - skippedSamples_;
  skippedSamples_ = due;
  int16_t scratch[1024];
  // Held across all chunks, so the callback cannot play samples from the middle of the skip.
  if (device_ != 0) SDL_LockAudioDevice(device_);
  while (samples > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(samples, sizeof scratch / sizeof scratch[0]));
    player_->Render(scratch, n);
    samples -= n;
  }
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

}  // namespace host::sdl
