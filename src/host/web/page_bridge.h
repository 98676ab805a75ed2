// The page around the program: its clock, its keys, its canvases and its
// music player. The page's script (site/page.js) implements every call;
// the waits suspend the program and hand control back to the browser.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::web {

// The show's clock as the page last set it, at its latest animation frame:
// milliseconds since the program started.
double PageClockMs();
// The clock of what the person sees and hears: the page's clock less the
// sound's lead while the audio clock runs, else the page's clock.
double DisplayClockMs();
// The wall clock now, in the same milliseconds (for slicing work).
double WallClockMs();

// Suspends the program until the first animation frame at which the page's
// clock has reached untilMs, or the display's clock untilDisplayMs (when not
// negative).
void WaitForPageClock(double untilMs, double untilDisplayMs);
// Suspends the program until the page has handled its pending events.
void YieldToPage();
// Suspends the program until a key is pressed in the page, or until the
// display's clock reaches untilDisplayMs (when not negative).
void WaitForKey(double untilDisplayMs);

// The oldest key pressed in the page and not yet taken: false when none.
// at is the page clock (ms) of the press.
bool TakePageKey(uint8_t& character, uint8_t& scan, double& atMs);

// The program took a page key as pressed at atNs of emulated time (for the
// page's record of the run, which replays it).
void NoteKeyTime(uint8_t character, uint8_t scan, uint64_t atNs);

// A wait for a retrace returned ns after the retrace, by the page's clock.
void NoteRetraceLateness(uint64_t ns);

// Local time of day in hundredths since midnight.
uint32_t LocalTimeOfDayHundredths();

// The picture: 320 x 200 RGBA of frame n, or null when frame n is the same
// picture as the one before. ShowGraphics chooses between the picture and
// the text screen.
void PresentPicture(const uint8_t* rgba, uint64_t frame);
void ShowGraphics(bool on);
// The text screen: 640 x 400 RGBA, and its 25 rows of text (CP437 bytes,
// 80 a row) for the page's own reading.
void PresentText(const uint8_t* rgba, const uint8_t* chars);

// The soundtrack, mono at 8000 Hz from time 0: count samples from sample
// number first on.
void PushSound(const int16_t* samples, size_t count, uint64_t first);
// A module start's result: 0, or the load failure's code (for the page's
// report; the show goes on without music, as on the desktop), at atMs of
// emulated time.
void MusicStarted(int code, double atMs);
// The music question's answer: without music the page closes its audio
// output, which costs the browser a realtime thread for nothing.
void MusicChosen(bool on);

// A recorded run (the page's tests): the page wants every frame, and is told
// each one's hash (of its pixels and palette; 0 for the text screen) and, at
// the end, the console's hash.
bool PageRecordsRun();
void NoteFrameHash(uint64_t frame, uint64_t hash, bool text);
void NoteConsoleHash(uint64_t hash);
// Each part of the show as it begins, at its frame (every run: the real-time
// tests time the parts' first pictures by it).
void NotePart(const char* name, uint64_t frame);

// The viewer's jumps, asked for in the page (its keys): the oldest not yet
// taken, or kNone.
enum class PageAction { kNone, kNextPart, kPreviousPart };
PageAction TakePageAction();
// A jump: it begins (the page holds its picture and sound as they are and
// says it is jumping), and it lands at atMs of emulated time, where the
// page's clock goes on from.
void JumpBegins();
void JumpLanded(double atMs);
// The start point the page was given is not one: why, for the page to say
// (the show then plays from its start).
void StartRefused(const char* why);

// The program is over with this exit code.
void ProgramEnded(int exitCode);

}  // namespace host::web
