// The calls the show makes to the module player.
#pragma once

#include <cstdint>
#include <string>

extern int MusicStatus;  // 0 playing, 2 already playing, another code: the load failed

void PlayModule(const std::string& name, uint16_t rate, bool chooseDevice);
void SetMusicVolume(uint8_t v1, uint8_t v2, uint8_t v3, uint8_t v4);
void StopMusic();
