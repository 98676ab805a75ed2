// The viewer's controls: pause, a jump ahead to a part or a time, and the
// sound's gain. They are the host's, like fullscreen: the show never learns
// of them. A pause holds the show inside a host call and takes the time it
// lasted out of the show's clock; a jump runs the show ahead on emulated
// time, with nothing shown or heard, until it reaches its mark; the gain
// scales what goes to the speakers, never the show's own volume calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

// The parts of the show, as it marks them (Host::Mark), in order.
inline constexpr const char* kShowParts[] = {"intro",       "title words",    "dot field", "dot-picture wave",
                                             "morph cloud", "burning credits"};
inline constexpr size_t kShowPartCount = sizeof kShowParts / sizeof kShowParts[0];

// Where a run is to start: at a part, or a time after the intro began.
struct StartPoint {
  std::string part;           // one of kShowParts; empty for a time
  uint64_t afterIntroNs = 0;  // with no part: this long after "intro"
};

// "dot field", "dot-field" or "Dot_Field"; "title" for the title words,
// "wave", "morph", "credits"; or seconds ("75", "75.5", "1:15"). False with
// a reason naming the choices when text is none of these.
bool ParseStartPoint(const std::string& text, StartPoint& out, std::string& error);

// A jump ahead in progress: the show runs flat out until it marks the part
// aimed at, or reaches the time; then it goes on at the viewer's pace.
class RunAhead {
 public:
  // From the program's start (the --start option).
  void Aim(const StartPoint& to);
  // To the part after the current one (the jump key).
  void AimAtNextPart();
  bool Active() const { return active_; }
  // The show marks a part at show time t. True when the run ahead ends here.
  bool OnMark(const std::string& part, uint64_t t);
  // The show's clock reached t. True when the run ahead ends here.
  bool OnTime(uint64_t t);
  // The part the show is in, "" before the intro.
  const std::string& CurrentPart() const { return current_; }

 private:
  bool active_ = false;
  std::string part_;                    // aimed at; empty for a time or the next part
  bool nextPart_ = false;               // aimed at whatever part comes next
  std::optional<uint64_t> afterIntro_;  // a time after the intro, not yet known in show time
  std::optional<uint64_t> at_;          // a show time
  std::string current_;
};

// The pause: how much of the viewer's time the show has spent held.
class PauseClock {
 public:
  void Pause(uint64_t viewerNs);
  void Resume(uint64_t viewerNs);
  bool Paused() const { return paused_; }
  // The time spent paused up to viewerNs, the current pause included.
  uint64_t HeldNs(uint64_t viewerNs) const;

 private:
  bool paused_ = false;
  uint64_t since_ = 0;
  uint64_t held_ = 0;
};

// What reaches the speakers, of what the show plays: mute, and a volume in
// steps of 10 % from 0 to 100 %.
class SoundGain {
 public:
  void ToggleMute() { muted_ = !muted_; }
  void Louder() { percent_ = percent_ >= 90 ? 100 : percent_ + 10; }
  void Softer() { percent_ = percent_ <= 10 ? 0 : percent_ - 10; }
  bool Muted() const { return muted_; }
  int Percent() const { return percent_; }
  // The samples as the speakers get them.
  void Apply(int16_t* samples, size_t count) const;
  // "muted", "volume 70 %": for the window's title and the page.
  std::string Describe() const;

 private:
  bool muted_ = false;
  int percent_ = 100;
};

}  // namespace host
