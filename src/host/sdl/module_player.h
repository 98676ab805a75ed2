// Four-channel MOD playback over libxmp, shared by the real and the virtual
// host. Not thread-safe: a caller that renders on another thread locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class ModulePlayer {
 public:
  ModulePlayer();
  ~ModulePlayer();
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  // Reads the whole file before returning (the caller may blank it right
  // after), then plays the order list once, mono at rate Hz, every effect on.
  // 0 when playing; otherwise a load-failure code and the player is silent.
  int Start(const std::string& path, unsigned rate);
  // Each channel's volume scaled by v / 256; kept across Start.
  void SetVolumes(const uint8_t volumes[4]);
  void Stop();
  // Fills out with mono samples; silence when stopped or past the song's end.
  size_t Render(int16_t* out, size_t samples);

  bool Playing() const { return playing_ && !ended_; }
  unsigned Rate() const { return rate_; }

  // Load failures: kLoadFailedBase + libxmp's error number.
  static constexpr int kLoadFailedBase = 10;

 private:
  void ApplyVolumes();

  void* ctx_ = nullptr;  // xmp_context; xmp.h stays out of this header
  bool loaded_ = false;
  bool playing_ = false;
  bool ended_ = false;
  unsigned rate_ = 0;
  uint8_t volumes_[4] = {155, 155, 155, 155};
};

}  // namespace host
