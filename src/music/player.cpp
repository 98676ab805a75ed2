/*
 * Starts and stops the music and sets its volume through the platform calls, keeping
 * ThisRun.MusicPlaying in step so that a second module is not started over the first.
 */
#include "music/player.h"

#include "host/host.h"
#include "platform/machine.h"
#include "runtime/errors.h"

namespace {
[[maybe_unused]] const bool kRestoreRegistered =
    RegisterRestoreStep(RestoreStep::Music, [](ShowEnd) { StopMusic(); });
}  // namespace

void PlayModule(const std::string& name, uint16_t rate) {
  SetMusicVolume(kFullVolume, kFullVolume, kFullVolume, kFullVolume);
  // A start while music plays changes no module, but the volume is already back at full.
  if (ThisRun.MusicPlaying) {
    MusicStatus = 2;
    return;
  }
  MusicStatus = PlatformMusicStart(name, rate);
  ThisRun.MusicPlaying = MusicStatus == 0;
}

void SetMusicVolume(uint8_t v1, uint8_t v2, uint8_t v3, uint8_t v4) {
  const uint8_t volumes[4] = {v1, v2, v3, v4};
  PlatformMusicVolume(volumes);
}

void StopMusic() {
  PlatformMusicStop();
  ThisRun.MusicPlaying = false;
}
