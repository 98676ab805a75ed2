// Four-channel MOD playback over libxmp, shared by the real, the virtual and
// the browser host (the browser build compiles the same libxmp). Not
// thread-safe: a caller that renders on another thread locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host.h"
#include "host/module_renderer.h"

namespace host {

class ModulePlayer : public ModuleRenderer {
 public:
  ModulePlayer();
  ~ModulePlayer() override;
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  // Every effect on; load failures carry libxmp's error number.
  int Start(const std::string& path, unsigned rate) override;
  void SetVolumes(const uint8_t volumes[4]) override;
  void Stop() override;
  size_t Render(int16_t* out, size_t samples) override;

  bool Playing() const { return playing_ && !ended_; }
  unsigned Rate() const { return rate_; }

 private:
  void ApplyVolumes();

  void* ctx_ = nullptr;  // xmp_context; xmp.h stays out of this header
  bool loaded_ = false;
  bool playing_ = false;
  bool ended_ = false;
  unsigned rate_ = 0;
  uint8_t volumes_[4] = {kFullMusicVolume, kFullMusicVolume, kFullMusicVolume, kFullMusicVolume};
};

}  // namespace host
