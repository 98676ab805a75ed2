#include "music/player.h"

#include "host/host.h"
#include "platform/vga.h"

int MusicStatus = 0;

namespace {
bool gPlaying = false;
}

void PlayModule(const std::string& name, uint16_t rate, bool chooseDevice) {
  // The device menu of the original has nothing to choose from here: the
  // host's sound output is the one device.
  (void)chooseDevice;
  NotePlatformCall();
  SetMusicVolume(155, 155, 155, 155);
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
