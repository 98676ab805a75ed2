/*
 * Carries the host's calls across to the page's script and turns C++ values into what JavaScript
 * can take. It has two layers: the EM_JS functions hold the JavaScript bodies, and the host::web
 * functions below them are what the rest of the program calls. The wrappers pass 64-bit times and
 * frame numbers as doubles, split hashes into halves and turn flags into ints. The waits are
 * asynchronous and suspend the program until the page's promise resolves; the other calls return
 * at once. No state is kept here.
 */
#include "host/web/page_bridge.h"

#include <emscripten.h>

// The page's script sets Module.page before the program starts; every call
// here is one of its methods.

// clang-format off
EM_JS(double, page_clock_ms, (), { return Module.page.clockMs(); });
EM_JS(double, page_display_ms, (), { return Module.page.displayMs(); });
EM_JS(double, page_wall_ms, (), { return Module.page.wallMs(); });
// While the promise is pending the browser runs its own events, so clocks and keys read before the
// wait may be out of date after it.
EM_ASYNC_JS(void, page_wait_clock, (double untilMs, double untilDisplayMs), {
  await Module.page.clockReaches(untilMs, untilDisplayMs);
});
EM_ASYNC_JS(void, page_yield, (), { await Module.page.yieldNow(); });
EM_ASYNC_JS(void, page_wait_key, (double untilDisplayMs), { await Module.page.nextKey(untilDisplayMs); });
// The address shifted right by 3 is an index into 8-byte doubles. The key comes back packed, the
// character in the low byte and the scan code above it: character 27 with scan 1 gives 27 + 256 =
// 283. With no key the result is -1 and the time is not written.
EM_JS(int, page_take_key, (double* at), {
  const k = Module.page.takeKey();
  if (!k) return -1;
  HEAPF64[at >> 3] = k.atMs;
  return k.character | (k.scan << 8);
});
EM_JS(void, page_note_key, (int character, int scan, double atNs), {
  Module.page.noteKey(character, scan, atNs);
});
EM_JS(void, page_note_lateness, (double ns), { Module.page.noteLateness(ns / 1e6); });
EM_JS(int, page_time_of_day, (), { return Module.page.timeOfDayHundredths(); });
// The picture goes over as a bare address, not a view, so a null pointer reaches the page as 0.
EM_JS(void, page_present_picture, (const uint8_t* rgba, double frame), {
  Module.page.presentPicture(rgba, frame);
});
EM_JS(void, page_show_graphics, (int on), { Module.page.showGraphics(on !== 0); });
// These are views of the program's memory, not copies: the page has to use them before the program
// writes to the buffers again.
EM_JS(void, page_present_text, (const uint8_t* rgba, const uint8_t* chars), {
  Module.page.presentText(HEAPU8.subarray(rgba, rgba + 640 * 400 * 4), HEAPU8.subarray(chars, chars + 80 * 25));
});
EM_JS(void, page_push_sound, (const int16_t* samples, size_t count, double first), {
  // A copy: the program reuses its buffer.
  Module.page.pushSound(HEAP16.slice(samples >> 1, (samples >> 1) + count), first);
});
EM_JS(void, page_music_started, (int code, double atMs), { Module.page.musicStarted(code, atMs); });
EM_JS(void, page_music_chosen, (int on), { Module.page.musicChosen(on !== 0); });
EM_JS(int, page_records_run, (), { return Module.page.recordsRun ? 1 : 0; });
// 64-bit hashes go as two halves: a double cannot hold every one.
EM_JS(void, page_note_frame, (double frame, uint32_t high, uint32_t low, int text), {
  Module.page.noteFrame(frame, text ? null : (high >>> 0).toString(16).padStart(8, '0') + (low >>> 0).toString(16).padStart(8, '0'));
});
EM_JS(void, page_note_part, (const char* name, double frame), { Module.page.notePart(UTF8ToString(name), frame); });
// The unsigned shift undoes JavaScript's signed reading of each half, and the padding keeps
// leading zeros: high 1 and low 0xAB give 00000001000000ab.
EM_JS(void, page_note_console, (uint32_t high, uint32_t low), {
  Module.page.noteConsole((high >>> 0).toString(16).padStart(8, '0') + (low >>> 0).toString(16).padStart(8, '0'));
});
EM_JS(int, page_take_action, (), {
  const a = Module.page.takeAction();
  return a === 'next' ? 1 : a === 'previous' ? 2 : 0;
});
EM_JS(void, page_jump_begins, (), { Module.page.jumpBegins(); });
EM_JS(void, page_jump_landed, (double atMs), { Module.page.jumpLanded(atMs); });
EM_JS(void, page_start_refused, (const char* why), { Module.page.startRefused(UTF8ToString(why)); });
EM_JS(void, page_program_ended, (int code), { Module.page.programEnded(code); });
// clang-format on

namespace host::web {

double PageClockMs() {
  return page_clock_ms();
}
double DisplayClockMs() {
  return page_display_ms();
}
double WallClockMs() {
  return page_wall_ms();
}
void WaitForPageClock(double untilMs, double untilDisplayMs) {
  page_wait_clock(untilMs, untilDisplayMs);
}
void YieldToPage() {
  page_yield();
}
void WaitForKey(double untilDisplayMs) {
  page_wait_key(untilDisplayMs);
}

// On false, character, scan and atMs keep their old values.
bool TakePageKey(uint8_t& character, uint8_t& scan, double& atMs) {
  const int k = page_take_key(&atMs);
  if (k < 0) return false;
  character = static_cast<uint8_t>(k & 0xFF);
  scan = static_cast<uint8_t>(k >> 8 & 0xFF);
  return true;
}

// A double holds whole nanoseconds exactly up to 2^53, about 104 days of emulated time.
void NoteKeyTime(uint8_t character, uint8_t scan, uint64_t atNs) {
  page_note_key(character, scan, static_cast<double>(atNs));
}

void NoteRetraceLateness(uint64_t ns) {
  page_note_lateness(static_cast<double>(ns));
}

uint32_t LocalTimeOfDayHundredths() {
  return static_cast<uint32_t>(page_time_of_day());
}

void PresentPicture(const uint8_t* rgba, uint64_t frame) {
  page_present_picture(rgba, static_cast<double>(frame));
}
void ShowGraphics(bool on) {
  page_show_graphics(on ? 1 : 0);
}
void PresentText(const uint8_t* rgba, const uint8_t* chars) {
  page_present_text(rgba, chars);
}

void PushSound(const int16_t* samples, size_t count, uint64_t first) {
  page_push_sound(samples, count, static_cast<double>(first));
}
void MusicStarted(int code, double atMs) {
  page_music_started(code, atMs);
}
void MusicChosen(bool on) {
  page_music_chosen(on ? 1 : 0);
}

bool PageRecordsRun() {
  return page_records_run() != 0;
}
// The cast keeps the low 32 bits: 0x1122334455667788 goes as 0x11223344 and 0x55667788. For a text
// frame the page gets null in place of the hash.
void NoteFrameHash(uint64_t frame, uint64_t hash, bool text) {
  page_note_frame(static_cast<double>(frame), static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(hash),
                  text ? 1 : 0);
}
void NotePart(const char* name, uint64_t frame) {
  page_note_part(name, static_cast<double>(frame));
}
void NoteConsoleHash(uint64_t hash) {
  page_note_console(static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(hash));
}

// The numbers must match those page_take_action returns; any other value ends the caller's loop as
// kNone.
PageAction TakePageAction() {
  switch (page_take_action()) {
    case 1:
      return PageAction::kNextPart;
    case 2:
      return PageAction::kPreviousPart;
    default:
      return PageAction::kNone;
  }
}
void JumpBegins() {
  page_jump_begins();
}
void JumpLanded(double atMs) {
  page_jump_landed(atMs);
}
void StartRefused(const char* why) {
  page_start_refused(why);
}

void ProgramEnded(int exitCode) {
  page_program_ended(exitCode);
}

}  // namespace host::web
