// A machine that exists only in emulated time: nothing waits for the wall
// clock, keys come from a script, frames go to whoever asked for them, and the
// music is rendered in step with emulated time. The same options always give
// the same run, frame for frame and sample for sample.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/frame_rgb.h"
#include "host/host.h"
#include "host/key_rules.h"
#include "host/module_renderer.h"
#include "host/text_screen.h"
#include "host/timed_keys.h"
#include "host/viewer_controls.h"

namespace host {

// A viewer's control used at a moment of the show's time.
struct ViewerAction {
  enum Kind { kPause, kNextPart, kMute, kLouder, kSofter };
  uint64_t at = 0;  // ns of show time
  Kind kind = kPause;
  uint64_t pauseNs = 0;  // how long a pause lasts, in the viewer's time
};

struct VirtualHostOptions {
  std::string answer = "n";          // keys typed at the terminal, in order
  std::vector<TimedKey> windowKeys;  // keys pressed in the window
  uint16_t speedTicks = 2;           // what the speed measurement finds
  uint32_t timeOfDayHundredths = 12u * 360000u;
  // Wall-clock time, as on any machine: another process may hold the lock.
  uint32_t moduleLockWaitMs = kModuleLockWaitMs;
  std::optional<uint64_t> until;  // end the run here, as a window close would
  // Asked whenever emulated time moves on: a code >= 0 ends the run with it,
  // as a window close would (a signal to the capture tool).
  std::function<int()> pendingQuit;
  std::function<bool(uint64_t frame)> wantFrame;
  std::function<void(uint64_t frame, const IndexedFrame&)> onFrame;
  bool consoleToStdout = true;  // UTF-8 to stdout, as the real host shows it
  // Frames in text mode go to onTextScreen as the console's 80x25 text screen,
  // as a window shows the console when there is no terminal.
  bool textScreen = false;
  std::function<void(uint64_t frame, const TextScreen&)> onTextScreen;
  // Keep the soundtrack: every sample from time 0, silence where no module plays.
  bool recordAudio = false;
  // The soundtrack as it is rendered, a piece each time emulated time moves
  // on: every sample from time 0, once, in order (kept or not).
  std::function<void(const int16_t* samples, size_t count)> onAudio;
  unsigned audioRate = 8000;  // the soundtrack's rate; every module is mixed at it
  // Makes the module renderer; unset, the build's own (MakeModuleRenderer).
  // Without a renderer the modules are only read and the soundtrack is silence.
  std::function<std::unique_ptr<ModuleRenderer>()> music;
  // The viewer's controls, the host's own (the show's frames, samples and
  // parts stay as they are): a start the run jumps to, and controls used at
  // show times, in order.
  std::optional<StartPoint> start;
  std::vector<ViewerAction> viewer;
  // What the viewer is shown: the show's frames, none of them during a jump.
  std::function<void(uint64_t frame, const IndexedFrame&)> onShownFrame;
};

// The nanosecond at which an unpaced frame's work ends, for E speed ticks.
uint64_t FrameWorkNs(uint16_t speedTicks);

// Emulated time's cost of a frame, for the hosts that emulate it: a frame
// that waited (for the retrace or a cue) was paced by that wait; only a
// frame that ran flat out is charged its work.
class FramePacing {
 public:
  void Slept() { slept_ = true; }
  // Whether the frame since the last charge ran flat out (and is charged).
  bool RanFlatOut() {
    const bool flat = !slept_;
    slept_ = false;
    return flat;
  }

 private:
  bool slept_ = false;
};

class VirtualHost : public Host {
 public:
  explicit VirtualHost(VirtualHostOptions options);

  uint64_t Now() override { return now_; }
  void SleepUntil(uint64_t t) override;
  void ChargeFrameWork() override;
  uint16_t MeasureSpeedTicks() override { return options_.speedTicks; }
  uint32_t StartTimeOfDayHundredths() override { return options_.timeOfDayHundredths; }
  uint32_t ModuleLockWaitMs() override { return options_.moduleLockWaitMs; }

  void GraphicsModeSet() override {}
  void TextModeSet() override {}
  bool WantsFrame(uint64_t n, bool newest) override;
  void DeliverFrame(uint64_t n, const IndexedFrame& frame) override;

  void SetEscapeFilter(bool on) override;
  bool KeyWaiting() override;
  bool TakeKey(KeyEntry& key) override;

  int ConsoleWrite(std::string_view cp437) override;
  void ConsoleClear() override;

  int MusicStart(const std::string& path, unsigned rate) override;
  void MusicVolume(const uint8_t volumes[4]) override;
  void MusicStop() override;

  void Mark(const char* part) override;

  // Everything written to the console, in code page 437.
  const std::string& Console() const { return console_; }
  // The console as the 80x25 text screen shows it now.
  const TextScreen& Screen() const { return screen_; }
  // The soundtrack up to now (empty unless recordAudio).
  const std::vector<int16_t>& Soundtrack();
  // The parts of the show begun, with their emulated times in ns.
  const std::vector<std::pair<std::string, uint64_t>>& PartMarks() const { return marks_; }
  // What the speakers got (with recordAudio): the soundtrack through the
  // viewer's gain, the silence of each pause, nothing of a jump.
  std::vector<int16_t> ViewerSound();
  // False when the run has no module renderer (its soundtrack is silence).
  bool RendersMusic() const { return player_ != nullptr; }

 private:
  void AdvanceTo(uint64_t t);
  void RenderAudioUpTo(uint64_t t);

  VirtualHostOptions options_;
  uint64_t now_ = 0;
  FramePacing pacing_;
  TimedKeyQueue keys_;  // the window's keys
  size_t nextAnswerKey_ = 0;
  std::string console_;
  TextScreen screen_;
  std::vector<std::pair<std::string, uint64_t>> marks_;
  std::unique_ptr<ModuleRenderer> player_;
  std::vector<int16_t> audio_;
  uint64_t rendered_ = 0;       // samples of the soundtrack so far
  std::vector<int16_t> piece_;  // the latest, when they are not kept

  // The viewer's side: what the controls did, at which sample of the soundtrack.
  struct ViewerEvent {
    enum Kind { kJumpBegins, kJumpEnds, kGain, kPause } kind;
    uint64_t sample;
    SoundGain gain;  // kGain: the gain from here on
    uint64_t pauseNs;
  };
  void UseViewerControls(uint64_t t);
  void NoteLanding(bool landed);
  uint64_t SampleAt(uint64_t t) const;
  RunAhead ahead_;
  SoundGain gain_;
  bool wantedByOption_ = false;  // the frame WantsFrame was last asked about
  size_t nextAction_ = 0;
  std::vector<ViewerEvent> viewerEvents_;
};

}  // namespace host
