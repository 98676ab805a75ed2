#include "host/xmp/module_player.h"

#ifdef __EMSCRIPTEN__
// xmp.h includes it inside its extern "C", where its C++ templates cannot be.
#include <emscripten.h>
#endif
#include <xmp.h>

#include <algorithm>
#include <cstring>

namespace host {

namespace {

xmp_context Ctx(void* p) {
  return static_cast<xmp_context>(p);
}

// libxmp's mixer amplification, kept at its default. Measured in mono with
// linear interpolation: four in-phase full-scale channels at note volume 64
// peak at 32512 at this setting (16256 at 0, clipped at 2), so no volume the
// show can set clips, and its full level (155) peaks near 19800.
constexpr int kAmplification = 1;

constexpr unsigned kMinRate = 4000;
constexpr unsigned kMaxRate = 49170;

// libxmp's channel volume is linear from 0 to 100 (measured), so v / 256 is
// v * 100 / 256 rounded; steps of 1/100 are finer than the show's fades need.
// The player's module volume would be finer still but is one for all
// channels, and the show's volume calls are per channel.
int ChannelVolume(uint8_t v) {
  return (v * 100 + 128) / 256;
}

}  // namespace

ModulePlayer::ModulePlayer() : ctx_(xmp_create_context()) {}

ModulePlayer::~ModulePlayer() {
  Stop();
  if (ctx_) xmp_free_context(Ctx(ctx_));
}

int ModulePlayer::Start(const std::string& path, unsigned rate) {
  Stop();
  if (!ctx_) return kLoadFailedBase + XMP_ERROR_SYSTEM;
  const int loaded = xmp_load_module(Ctx(ctx_), path.c_str());
  if (loaded < 0) return kLoadFailedBase - loaded;
  loaded_ = true;
  rate_ = std::clamp(rate, kMinRate, kMaxRate);
  const int started = xmp_start_player(Ctx(ctx_), static_cast<int>(rate_), XMP_FORMAT_MONO);
  if (started < 0) {
    Stop();
    return kLoadFailedBase - started;
  }
  xmp_set_player(Ctx(ctx_), XMP_PLAYER_AMP, kAmplification);
  playing_ = true;
  ended_ = false;
  // Starting resets every channel to full volume.
  ApplyVolumes();
  return 0;
}

void ModulePlayer::SetVolumes(const uint8_t volumes[4]) {
  std::copy(volumes, volumes + 4, volumes_);
  ApplyVolumes();
}

void ModulePlayer::ApplyVolumes() {
  if (!playing_) return;
  for (int ch = 0; ch < 4; ++ch) xmp_channel_vol(Ctx(ctx_), ch, ChannelVolume(volumes_[ch]));
}

void ModulePlayer::Stop() {
  if (playing_) xmp_end_player(Ctx(ctx_));
  if (loaded_) xmp_release_module(Ctx(ctx_));
  playing_ = false;
  loaded_ = false;
  ended_ = false;
}

size_t ModulePlayer::Render(int16_t* out, size_t samples) {
  if (samples == 0) return 0;
  if (Playing()) {
    // One pass of the order list; after it libxmp leaves the buffer alone.
    const int r = xmp_play_buffer(Ctx(ctx_), out, static_cast<int>(samples * sizeof(int16_t)), 1);
    if (r == 0) {
      // The pass may end inside this buffer (libxmp zero-fills the rest).
      xmp_frame_info info;
      xmp_get_frame_info(Ctx(ctx_), &info);
      ended_ = info.loop_count > 0;
      return samples;
    }
    ended_ = true;
  }
  std::memset(out, 0, samples * sizeof(int16_t));
  return samples;
}

std::unique_ptr<ModuleRenderer> MakeModuleRenderer() {
  return std::make_unique<ModulePlayer>();
}

}  // namespace host
