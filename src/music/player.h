// The calls the show makes to the module player.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "runtime/run_state.h"

// The show's full level: a module starts at it, the fades begin at it.
inline constexpr uint8_t kFullVolume = host::kFullMusicVolume;

inline int& MusicStatus = ThisRun.MusicStatus;  // 0 playing, 2 already playing, another code: the load failed

// The original's player asked for a sound device first; the host's sound
// output is the one device here, so there is nothing to choose.
void PlayModule(const std::string& name, uint16_t rate);
void SetMusicVolume(uint8_t v1, uint8_t v2, uint8_t v3, uint8_t v4);
void StopMusic();
