// The machine in a browser tab. Time is emulated, as on the virtual host,
// but held back by the page's clock: on every animation frame the program
// runs until its time reaches the page's, then the newest frame is shown.
// Waits return at once while the program is behind and suspend it when it is
// ahead, so nothing spins; a hidden tab gets no animation frames, and when it
// shows again the program catches up to the page's clock (and the music,
// which kept playing).
//
// Keys pressed in the page are stamped with the emulated time at which the
// program sees them, so a run can be replayed exactly on the virtual host.
//
// The music is rendered here, as on the virtual host (the same module player
// in step with emulated time, so the soundtrack is the same sample for
// sample), and handed to the page, which plays it on the audio clock. While
// the audio clock runs the page's clock is the audio clock plus a lead, so
// that the sound is rendered before it is due, and the picture is held back
// by that lead: frames are shown when the sound of their moment is heard.
//
// The viewer's jumps (a start point, the page's keys for the next and the
// previous part) run the program ahead flat out, with nothing shown or
// heard and nothing waited for, then move the page's clock to where it
// landed. A pause is the page's alone: its clock stands still, and every
// wait of the program's waits with it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/module_renderer.h"
#include "host/text_screen.h"
#include "host/viewer_controls.h"
#include "host/virtual/virtual_host.h"

namespace host::web {

// The speed loop takes microseconds on any machine a browser runs on, below
// what the page's clock can resolve: the host reports what the virtual host
// reports for a fast PC.
inline constexpr uint16_t kSpeedTicks = 2;
// The longest the program runs before the page gets its events handled.
inline constexpr double kSliceMs = 40.0;
// The soundtrack's rate: the show asks every module for it.
inline constexpr unsigned kSoundRate = 8000;
// The most frames held back for the picture's lead (a little over the
// page's longest lead, a second).
inline constexpr size_t kHeldFrames = 80;

class WebHost : public Host {
 public:
  explicit WebHost(const std::optional<StartPoint>& start = std::nullopt);

  uint64_t Now() override { return now_; }
  void SleepUntil(uint64_t t) override;
  void ChargeFrameWork() override;
  uint16_t MeasureSpeedTicks() override { return kSpeedTicks; }
  uint32_t StartTimeOfDayHundredths() override { return timeOfDay_; }

  void GraphicsModeSet() override;
  void TextModeSet() override;
  bool WantsFrame(uint64_t n, bool newest) override;
  void DeliverFrame(uint64_t n, const IndexedFrame& frame) override;

  void SetEscapeFilter(bool on) override { keys_.escapeOnly = on; }
  bool KeyWaiting() override;
  bool TakeKey(KeyEntry& key) override;

  int ConsoleWrite(std::string_view cp437) override;
  void ConsoleClear() override;

  int MusicStart(const std::string& path, unsigned rate) override;
  void MusicVolume(const uint8_t volumes[4]) override;
  void MusicStop() override;
  void MusicChosen(bool on) override;

  void Mark(const char* part) override;

  // A jump back ends a run of the program: true when the host is ready for
  // the next run, which runs ahead to the part before.
  bool TakeRestart();

  // The program is over: the last of the sound goes to the page.
  void Finish();

 private:
  // A run ahead's step to t: no wait, nothing shown or heard.
  void RunAheadTo(uint64_t t);
  // The jump is over: the page's clock goes on from here.
  void Land();
  void TakePageActions();
  // Ends the run for a jump back (once).
  void CheckRestart();
  uint64_t PageNs() const;
  uint64_t DisplayNs() const;
  void AdvanceTo(uint64_t t);
  // When the oldest held-back change is due on the display (ms), or -1.
  double NextHeldMs() const;
  void RenderSoundUpTo(uint64_t t);
  void HandOverSound();
  void PresentDue();
  void PresentOldestFrame();
  void Present(uint64_t n, const IndexedFrame& frame);
  void TakePageKeys();
  void DeliverKeysUpTo(uint64_t t);
  void PresentConsole();
  // What the page must have before the program hands it control.
  void BeforeWait();

  uint64_t now_ = 0;
  uint64_t pageNs_ = 0;    // the page's clock as last read
  double sliceStart_ = 0;  // wall clock (ms) when the program last got control
  uint32_t timeOfDay_ = 0;
  bool graphics_ = false;
  FramePacing pacing_;

  // Keys as the virtual host takes them: stamped, then queued when due.
  TimedKeyQueue keys_;
  uint64_t checkedUpTo_ = 0;  // the latest time keys were delivered for

  TextScreen screen_;
  std::vector<uint8_t> rgba_;
  std::unique_ptr<IndexedFrame> shown_;  // the picture the page has
  double presentedMs_ = 0;               // wall clock (ms) when the page was last given a frame

  // What the picture's lead holds back, in order: frames, and mode changes
  // (a null frame; graphics says which).
  struct Held {
    uint64_t at;  // ns: when it is due on the page's display clock
    uint64_t n;
    bool graphics;
    std::unique_ptr<IndexedFrame> frame;
  };
  std::deque<Held> held_;
  std::vector<std::unique_ptr<IndexedFrame>> spareFrames_;

  // A recorded run: every frame, hashed, and the console's hash.
  bool record_ = false;
  uint64_t consoleHash_;
  bool consoleChanged_ = false;  // since the page was last shown the text screen

  std::unique_ptr<ModuleRenderer> player_;
  std::vector<int16_t> sound_;  // rendered, not yet handed to the page
  uint64_t soundSamples_ = 0;   // rendered since time 0

  // The viewer's jumps.
  RunAhead ahead_;
  bool musicStartedAhead_ = false;     // a module began during the run ahead
  std::optional<StartPoint> restart_;  // the part a jump back aims at
  bool restartThrown_ = false;
  bool restarting_ = false;  // the run after a jump back, until it lands
  std::string answered_;     // the keys the question took, given again after a jump back
  size_t replayed_ = 0;
};

}  // namespace host::web
