// A machine that exists only in emulated time: nothing waits for the wall
// clock, keys come from a script, frames go to whoever asked for them. The
// same options always give the same run, frame for frame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace host {

struct TimedKey {
  uint64_t at = 0;  // ns of emulated time
  KeyEntry key;
};

struct VirtualHostOptions {
  std::string answer = "n";          // keys typed at the terminal, in order
  std::vector<TimedKey> windowKeys;  // keys pressed in the window
  uint16_t speedTicks = 2;           // what the speed measurement finds
  uint32_t timeOfDayHundredths = 12u * 360000u;
  std::optional<uint64_t> until;     // end the run here, as a window close would
  std::function<bool(uint64_t frame)> wantFrame;
  std::function<void(uint64_t frame, const IndexedFrame&)> onFrame;
  bool consoleToStdout = true;
};

// The terminal key for a character of an answer script ("\x1b" is Escape).
KeyEntry KeyForCharacter(char c);

class VirtualHost : public Host {
 public:
  explicit VirtualHost(VirtualHostOptions options);

  uint64_t Now() override { return now_; }
  void SleepUntil(uint64_t t) override;
  void ChargeFrameWork() override;
  uint16_t MeasureSpeedTicks() override { return options_.speedTicks; }
  uint32_t StartTimeOfDayHundredths() override { return options_.timeOfDayHundredths; }

  void GraphicsModeSet() override { graphics_ = true; }
  void TextModeSet() override { graphics_ = false; }
  bool WantsFrame(uint64_t n, bool newest) override;
  void DeliverFrame(uint64_t n, const IndexedFrame& frame) override;

  void SetEscapeFilter(bool on) override { escapeOnly_ = on; }
  bool KeyWaiting() override;
  bool TakeKey(KeyEntry& key) override;

  int ConsoleWrite(std::string_view cp437) override;
  void ConsoleClear() override;

  int MusicStart(const std::string& path, unsigned rate) override;
  void MusicVolume(const uint8_t volumes[4]) override;
  void MusicStop() override;

  const std::string& Console() const { return console_; }

 private:
  void AdvanceTo(uint64_t t);
  void DeliverKeysUpTo(uint64_t t);

  VirtualHostOptions options_;
  uint64_t now_ = 0;
  bool graphics_ = false;
  bool escapeOnly_ = false;
  size_t nextWindowKey_ = 0;
  size_t nextAnswerKey_ = 0;
  std::deque<KeyEntry> queue_;
  std::string console_;
};

}  // namespace host
