#include "host/virtual/virtual_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/console.h"

namespace host {

namespace {

constexpr uint64_t kAudioPiece = 8192;

}  // namespace

uint64_t FrameWorkNs(uint16_t speedTicks) {
  // An unpaced frame costs about as long as 16 runs of the speed loop.
  return 16ull * speedTicks * kNsPerSecond / kPitHz;
}

VirtualHost::VirtualHost(VirtualHostOptions options)
    : options_(std::move(options)), player_(options_.music ? options_.music() : MakeModuleRenderer()) {
  keys_.keys = std::move(options_.windowKeys);
  std::stable_sort(keys_.keys.begin(), keys_.keys.end(),
                   [](const TimedKey& a, const TimedKey& b) { return a.at < b.at; });
  if (options_.start) {
    ahead_.Aim(*options_.start);
    viewerEvents_.push_back({ViewerEvent::kJumpBegins, 0, {}, 0});
  }
}

uint64_t VirtualHost::SampleAt(uint64_t t) const {
  return static_cast<uint64_t>(static_cast<Wide>(t) * options_.audioRate / kNsPerSecond);
}

void VirtualHost::NoteLanding(bool landed) {
  if (landed) viewerEvents_.push_back({ViewerEvent::kJumpEnds, SampleAt(now_), {}, 0});
}

// The controls whose moment has come by t, each at its own moment (emulated
// time passes through it, as a viewer's key would come while the show waits).
void VirtualHost::UseViewerControls(uint64_t t) {
  for (; nextAction_ < options_.viewer.size() && options_.viewer[nextAction_].at <= t; ++nextAction_) {
    const ViewerAction& a = options_.viewer[nextAction_];
    const uint64_t at = SampleAt(std::max(a.at, now_));
    switch (a.kind) {
      case ViewerAction::kPause:
        viewerEvents_.push_back({ViewerEvent::kPause, at, {}, a.pauseNs});
        break;
      case ViewerAction::kNextPart:
        if (ahead_.Active()) break;
        ahead_.AimAtNextPart();
        if (ahead_.Active()) viewerEvents_.push_back({ViewerEvent::kJumpBegins, at, {}, 0});
        break;
      case ViewerAction::kMute:
      case ViewerAction::kLouder:
      case ViewerAction::kSofter:
        if (a.kind == ViewerAction::kMute) gain_.ToggleMute();
        if (a.kind == ViewerAction::kLouder) gain_.Louder();
        if (a.kind == ViewerAction::kSofter) gain_.Softer();
        viewerEvents_.push_back({ViewerEvent::kGain, at, gain_, 0});
        break;
    }
  }
}

void VirtualHost::Mark(const char* part) {
  marks_.emplace_back(part, now_);
  NoteLanding(ahead_.OnMark(part, now_));
}

std::vector<int16_t> VirtualHost::ViewerSound() {
  const std::vector<int16_t>& show = Soundtrack();
  std::vector<int16_t> out;
  SoundGain gain;
  bool jumping = false;
  size_t from = 0;
  auto take = [&](uint64_t until) {
    const size_t end = static_cast<size_t>(std::min<uint64_t>(until, show.size()));
    if (!jumping && end > from) {
      const size_t at = out.size();
      out.insert(out.end(), show.begin() + static_cast<std::ptrdiff_t>(from),
                 show.begin() + static_cast<std::ptrdiff_t>(end));
      gain.Apply(out.data() + at, end - from);
    }
    from = std::max(from, end);
  };
  for (const ViewerEvent& e : viewerEvents_) {
    take(e.sample);
    switch (e.kind) {
      case ViewerEvent::kJumpBegins:
        jumping = true;
        break;
      case ViewerEvent::kJumpEnds:
        jumping = false;
        break;
      case ViewerEvent::kGain:
        gain = e.gain;
        break;
      case ViewerEvent::kPause:
        if (!jumping) out.insert(out.end(), static_cast<size_t>(SampleAt(e.pauseNs)), int16_t{0});
        break;
    }
  }
  take(show.size());
  return out;
}

void VirtualHost::AdvanceTo(uint64_t t) {
  if (options_.pendingQuit) {
    const int code = options_.pendingQuit();
    if (code >= 0) throw QuitRequest{code};
  }
  if (options_.until && t >= *options_.until) {
    DeliverKeysUpTo(keys_, *options_.until);
    now_ = std::max(now_, *options_.until);
    RenderAudioUpTo(now_);
    throw QuitRequest{0};
  }
  UseViewerControls(t);
  if (t > now_) now_ = t;
  NoteLanding(ahead_.OnTime(now_));
  DeliverKeysUpTo(keys_, now_);
  // Handed on as it comes, so that nothing holds the whole of it.
  if (options_.onAudio) RenderAudioUpTo(now_);
}

void VirtualHost::RenderAudioUpTo(uint64_t t) {
  if (!options_.recordAudio && !options_.onAudio) return;
  const auto due = static_cast<uint64_t>(static_cast<Wide>(t) * options_.audioRate / kNsPerSecond);
  // The renderer's output does not depend on how it is cut into pieces.
  while (rendered_ < due) {
    int16_t* out = nullptr;
    size_t count = 0;
    if (options_.recordAudio) {
      count = static_cast<size_t>(due - rendered_);
      const size_t from = audio_.size();
      audio_.resize(from + count);
      out = audio_.data() + from;
    } else {
      // Pieces of a bounded size, however far time jumped.
      count = static_cast<size_t>(std::min<uint64_t>(due - rendered_, kAudioPiece));
      piece_.assign(count, 0);
      out = piece_.data();
    }
    if (player_) player_->Render(out, count);
    rendered_ += count;
    if (options_.onAudio) options_.onAudio(out, count);
  }
}

const std::vector<int16_t>& VirtualHost::Soundtrack() {
  RenderAudioUpTo(now_);
  return audio_;
}

void VirtualHost::SleepUntil(uint64_t t) {
  pacing_.Slept();
  AdvanceTo(t);
}

void VirtualHost::ChargeFrameWork() {
  if (pacing_.RanFlatOut()) AdvanceTo(now_ + FrameWorkNs(options_.speedTicks));
}

bool VirtualHost::WantsFrame(uint64_t n, bool) {
  wantedByOption_ = options_.wantFrame && options_.wantFrame(n);
  return wantedByOption_ || (options_.onShownFrame && !ahead_.Active());
}

void VirtualHost::DeliverFrame(uint64_t n, const IndexedFrame& frame) {
  if (options_.textScreen && frame.text) {
    if (options_.onTextScreen) options_.onTextScreen(n, screen_);
    return;
  }
  if (options_.onFrame && wantedByOption_) options_.onFrame(n, frame);
  if (options_.onShownFrame && !ahead_.Active()) options_.onShownFrame(n, frame);
}

void VirtualHost::SetEscapeFilter(bool on) {
  keys_.escapeOnly = on;
  if (!on) return;
  // Keys typed ahead of the show reach the filter as on the real host's
  // terminal: an Escape among them waits in the queue (and ends the show
  // once the title words look), every other key is dropped.
  for (; nextAnswerKey_ < options_.answer.size(); ++nextAnswerKey_) {
    const KeyEntry k = KeyForCharacter(options_.answer[nextAnswerKey_]);
    if (k.scan == 1 && keys_.buffer.size() < kKeyBufferSize) keys_.buffer.push_back(k);
  }
}

bool VirtualHost::KeyWaiting() {
  DeliverKeysUpTo(keys_, now_);
  return !keys_.buffer.empty();
}

bool VirtualHost::TakeKey(KeyEntry& key) {
  for (;;) {
    DeliverKeysUpTo(keys_, now_);
    if (keys_.Take(key)) return true;
    if (nextAnswerKey_ < options_.answer.size()) {
      key = KeyForCharacter(options_.answer[nextAnswerKey_++]);
      return true;
    }
    if (keys_.next >= keys_.keys.size()) return false;
    AdvanceTo(keys_.keys[keys_.next].at);
  }
}

int VirtualHost::ConsoleWrite(std::string_view cp437) {
  console_.append(cp437);
  TextScreenWrite(screen_, cp437);
  return options_.consoleToStdout ? console::Write(cp437) : 0;
}

void VirtualHost::ConsoleClear() {
  TextScreenClear(screen_);
  if (options_.consoleToStdout) console::Clear();
}

namespace {

// Without a renderer the module is still read whole, as a renderer would.
int ReadOnly(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
  return f.is_open() && !f.bad() ? 0 : ModuleRenderer::kUnreadable;
}

}  // namespace

// Music changes take effect at the current emulated time: everything due
// before it is rendered with the old state first.
int VirtualHost::MusicStart(const std::string& path, unsigned rate) {
  RenderAudioUpTo(now_);
  // One soundtrack clock for the whole run; the show always asks for 8000 Hz.
  (void)rate;
  return player_ ? player_->Start(path, options_.audioRate) : ReadOnly(path);
}

void VirtualHost::MusicVolume(const uint8_t volumes[4]) {
  RenderAudioUpTo(now_);
  if (player_) player_->SetVolumes(volumes);
}

void VirtualHost::MusicStop() {
  RenderAudioUpTo(now_);
  if (player_) player_->Stop();
}

}  // namespace host
