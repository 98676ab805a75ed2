/*
 * Reads a start point from text, tracks a jump towards it, and does the sums for pause and gain. A
 * parsed StartPoint goes to RunAhead::Aim, after which OnMark and OnTime are fed the show's
 * progress; whichever sees the landing clears active_ and returns true. Times arrive as arguments,
 * so nothing here reads a clock.
 */
#include "host/viewer_controls.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace host {

namespace {

// Lower case, '-' and '_' as spaces.
std::string Normalised(const std::string& text) {
  std::string t;
  for (const char c : text)
    t += c == '-' || c == '_' ? ' ' : static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return t;
}

// Seconds as "75", "75.5" or "1:15.5", in ns; false when not one.
bool ParseSeconds(const std::string& text, uint64_t& ns) {
  // Letting only digits, points and colons through keeps out signs, exponents and words like inf,
  // which strtod would accept.
  if (text.empty() || text.find_first_not_of("0123456789.:") != std::string::npos) return false;
  const size_t colon = text.find(':');
  double minutes = 0;
  std::string rest = text;
  if (colon != std::string::npos) {
    if (colon == 0 || text.find(':', colon + 1) != std::string::npos) return false;
    const std::string m = text.substr(0, colon);
    if (m.find('.') != std::string::npos) return false;
    minutes = std::strtod(m.c_str(), nullptr);
    rest = text.substr(colon + 1);
  }
  if (rest.empty() || rest.front() == '.' || rest.find('.') != rest.rfind('.')) return false;
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(rest.c_str(), &end);
  if (errno != 0 || *end != '\0' || (colon != std::string::npos && seconds >= 60)) return false;
  const double total = minutes * 60 + seconds;
  // Minutes too large for a double become infinity and fail here too; what passes is at most
  // 8.64e13 ns, well within llround's range.
  if (total > 24 * 3600) return false;  // longer than anyone watches the credits
  ns = static_cast<uint64_t>(std::llround(total * 1e9));
  return true;
}

}  // namespace

bool ParseStartPoint(const std::string& text, StartPoint& out, std::string& error) {
  const std::string t = Normalised(text);
  struct Alias {
    const char* name;
    const char* part;
  };
  constexpr Alias kAliases[] = {{"title", "title words"},       {"wave", "dot-picture wave"},
                                {"morph", "morph cloud"},       {"cloud", "morph cloud"},
                                {"credits", "burning credits"}, {"fire", "burning credits"}};
  for (const char* part : kShowParts) {
    // Both sides are normalised because the name dot-picture wave has a hyphen itself.
    if (t == Normalised(part)) {
      out = StartPoint{part, 0};
      return true;
    }
  }
  for (const Alias& a : kAliases) {
    if (t == a.name) {
      out = StartPoint{a.part, 0};
      return true;
    }
  }
  uint64_t ns = 0;
  if (ParseSeconds(text, ns)) {
    out = StartPoint{"", ns};
    return true;
  }
  error = "bad --start " + text +
          " (a part: intro, title, dot-field, wave, morph, credits; or seconds after the intro began, "
          "75 or 1:15)";
  return false;
}

void RunAhead::Aim(const StartPoint& to) {
  active_ = true;
  nextPart_ = false;
  part_ = to.part;
  at_.reset();
  afterIntro_.reset();
  if (to.part.empty()) afterIntro_ = to.afterIntroNs;
}

void RunAhead::AimAtNextPart() {
  // Past the last part there is none to jump to.
  if (current_ == kShowParts[kShowPartCount - 1] || current_ == "end") return;
  active_ = true;
  nextPart_ = true;
  part_.clear();
  at_.reset();
  afterIntro_.reset();
}

bool RunAhead::OnMark(const std::string& part, uint64_t t) {
  // Kept even with no jump active, since AimAtNextPart judges by it.
  current_ = part;
  if (!active_) return false;
  if (afterIntro_ && part == kShowParts[0]) {
    // The intro's show time is known only now: marked at 2 s, an aim of 75 s lands at 77 s. Asking
    // OnTime at once lets an aim of 0 land on this very mark.
    at_ = t + *afterIntro_;
    afterIntro_.reset();
    return OnTime(t);
  }
  // The show's end is as far as a jump goes.
  if (nextPart_ || part == part_ || part == "end") {
    active_ = false;
    return true;
  }
  return false;
}

bool RunAhead::OnTime(uint64_t t) {
  if (!active_ || !at_ || t < *at_) return false;
  active_ = false;
  return true;
}

void PauseClock::Pause(uint64_t viewerNs) {
  // A second Pause must not move since_, or the time already held would be lost.
  if (paused_) return;
  paused_ = true;
  since_ = viewerNs;
}

void PauseClock::Resume(uint64_t viewerNs) {
  if (!paused_) return;
  paused_ = false;
  // A viewerNs before since_ adds 0 instead of wrapping round.
  held_ += viewerNs > since_ ? viewerNs - since_ : 0;
}

uint64_t PauseClock::HeldNs(uint64_t viewerNs) const {
  return held_ + (paused_ && viewerNs > since_ ? viewerNs - since_ : 0);
}

void SoundGain::Apply(int16_t* samples, size_t count) const {
  if (!muted_ && percent_ == 100) return;
  const int scale = muted_ ? 0 : percent_;
  // The scale is at most 100, so no sample outgrows 16 bits; division rounds towards zero, -5 at
  // 50 % giving -2.
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(samples[i] * scale / 100);
}

std::string SoundGain::Describe() const {
  if (muted_) return "muted";
  return "volume " + std::to_string(percent_) + " %";
}

}  // namespace host
