#include "music/player.h"

#include "host/host.h"
#include "platform/vga.h"

int MusicStatus = 0;

namespace {
bool gPlaying = false;
}

void PlayModule(const std::string& name, uint16_t rate) {
  NotePlatformCall();
  SetMusicVolume(kFullVolume, kFullVolume, kFullVolume, kFullVolume);
  if (gPlaying) {
    MusicStatus = 2;
    return;
  }
  MusicStatus = host::TheHost().MusicStart(name, rate);
  gPlaying = MusicStatus == 0;
}

void SetMusicVolume(uint8_t v1, uint8_t v2, uint8_t v3, uint8_t v4) {
  NotePlatformCall();
  const uint8_t volumes[4] = {v1, v2, v3, v4};
  host::TheHost().MusicVolume(volumes);
}

void StopMusic() {
  NotePlatformCall();
  host::TheHost().MusicStop();
  gPlaying = false;
}
