// The page around the program: its clock, its keys, its canvases and its
// music player. The page's script (site/preview.js) implements every call;
// the waits suspend the program and hand control back to the browser.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::web {

// The show's clock as the page last set it, at its latest animation frame:
// milliseconds since the program started.
double PageClockMs();
// The wall clock now, in the same milliseconds (for slicing work).
double WallClockMs();

// Suspends the program until the first animation frame at which the page's
// clock has reached untilMs.
void WaitForPageClock(double untilMs);
// Suspends the program until the page has handled its pending events.
void YieldToPage();
// Suspends the program until a key is pressed in the page.
void WaitForKey();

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

// Music: the whole module file, and how far the page's clock is past the
// moment the show started it (after a hidden tab); a global gain 0..1; stop.
void MusicPlay(const uint8_t* bytes, size_t size, double lateMs);
void MusicGain(double gain);
void MusicStop();

// The program is over with this exit code.
void ProgramEnded(int exitCode);

}  // namespace host::web
