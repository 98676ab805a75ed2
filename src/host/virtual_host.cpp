/*
 * Runs the show without waiting: emulated time is a number that SleepUntil, ChargeFrameWork and
 * TakeKey push forward through AdvanceTo. Each push also moves the window keys that have fallen
 * due into a small buffer, and throws QuitRequest once it reaches the until option. TakeKey reads
 * that buffer first, then the answer script, then jumps ahead to the next window key.
 */
#include "host/virtual_host.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

// Scan codes of the PC keyboard for the keys a script can type.
uint8_t ScanCodeFor(char c) {
  static const char* const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint8_t kFirst[] = {2, 16, 30, 44};
  const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  // Keys in a row have consecutive codes, so a code is the row's first plus the column: 'S'
  // becomes 's', row 2, column 1, giving 30 + 1 = 31.
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; kRows[r][i]; ++i) {
      if (kRows[r][i] == lower) return static_cast<uint8_t>(kFirst[r] + i);
    }
  }
  switch (c) {
    case 27: return 1;
    case '\r':
    case '\n': return 28;
    case ' ': return 57;
    default: return 0;
  }
}

constexpr size_t kKeyBufferSize = 15;  // the BIOS ring holds 15 keys

}  // namespace

KeyEntry KeyForCharacter(char c) {
  KeyEntry k;
  k.character = static_cast<uint8_t>(c == '\n' ? '\r' : c);
  k.scan = ScanCodeFor(c);
  return k;
}

VirtualHost::VirtualHost(VirtualHostOptions options) : options_(std::move(options)) {
  // DeliverKeysUpTo stops at the first key not yet due, so the list must be in time order; the
  // stable sort keeps keys with equal times in script order.
  std::stable_sort(options_.windowKeys.begin(), options_.windowKeys.end(),
                   [](const TimedKey& a, const TimedKey& b) { return a.at < b.at; });
}

void VirtualHost::DeliverKeysUpTo(uint64_t t) {
  while (nextWindowKey_ < options_.windowKeys.size() && options_.windowKeys[nextWindowKey_].at <= t) {
    // The index moves on before the tests below, so a key dropped by the filter or by a full
    // buffer is not offered again.
    const KeyEntry& k = options_.windowKeys[nextWindowKey_++].key;
    if (escapeOnly_ && k.scan != 1) continue;
    if (queue_.size() < kKeyBufferSize) queue_.push_back(k);
  }
}

void VirtualHost::AdvanceTo(uint64_t t) {
  if (options_.until && t >= *options_.until) {
    DeliverKeysUpTo(*options_.until);
    now_ = std::max(now_, *options_.until);
    throw QuitRequest{0};
  }
  if (t > now_) now_ = t;
  DeliverKeysUpTo(now_);
}

void VirtualHost::SleepUntil(uint64_t t) { AdvanceTo(t); }

void VirtualHost::ChargeFrameWork() {
  // An unpaced frame costs about as long as 16 runs of the speed loop.
  const uint64_t ns = 16ull * options_.speedTicks * kNsPerSecond / kPitHz;
  AdvanceTo(now_ + ns);
}

bool VirtualHost::WantsFrame(uint64_t n, bool) { return options_.wantFrame && options_.wantFrame(n); }

void VirtualHost::DeliverFrame(uint64_t n, const IndexedFrame& frame) {
  if (options_.onFrame) options_.onFrame(n, frame);
}

bool VirtualHost::KeyWaiting() {
  DeliverKeysUpTo(now_);
  return !queue_.empty();
}

bool VirtualHost::TakeKey(KeyEntry& key) {
  for (;;) {
    DeliverKeysUpTo(now_);
    if (!queue_.empty()) {
      key = queue_.front();
      queue_.pop_front();
      return true;
    }
    if (nextAnswerKey_ < options_.answer.size()) {
      key = KeyForCharacter(options_.answer[nextAnswerKey_++]);
      return true;
    }
    if (nextWindowKey_ >= options_.windowKeys.size()) return false;
    // Goes round again because the filter may drop the key that falls due; if its time is at or
    // past until, QuitRequest leaves the loop instead.
    AdvanceTo(options_.windowKeys[nextWindowKey_].at);
  }
}

int VirtualHost::ConsoleWrite(std::string_view cp437) {
  console_.append(cp437);
  if (options_.consoleToStdout) {
    std::fwrite(cp437.data(), 1, cp437.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}

void VirtualHost::ConsoleClear() {}

int VirtualHost::MusicStart(const std::string&, unsigned) { return 0; }
void VirtualHost::MusicVolume(const uint8_t*) {}
void VirtualHost::MusicStop() {}

}  // namespace host
