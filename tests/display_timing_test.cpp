// Display model, clock and keys as seen across several retraces at once.
#include <gtest/gtest.h>

#include <vector>

#include "host/virtual/virtual_host.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

// A wait that spans several retraces after a page flip: the first frame still
// shows the old page, every later one the page latched at its retrace.
TEST(DisplayTiming, EveryFrameOfALongWaitShowsTheStartLatchedForIt) {
  std::vector<uint8_t> firstPixel;
  host::VirtualHostOptions o;
  o.consoleToStdout = false;
  o.answer = "";
  o.wantFrame = [](uint64_t) { return true; };
  o.onFrame = [&](uint64_t, const host::IndexedFrame& f) { firstPixel.push_back(f.pixels[0]); };
  host::VirtualHost vh(o);
  const host::ScopedHost hostScope(vh);
  ResetVga();
  InitPlanarMode();
  SetDrawPage(1);
  PutPixelPlanar(0, 0, 9);
  WaitRetrace();
  firstPixel.clear();
  const uint64_t n = host::FrameAt(vh.Now());
  ShowPage(1);
  // One sleep over four retraces, as a busy wait for a clock cue makes.
  PlatformSleepUntil(host::RetraceTime(n + 4) + 1);
  ASSERT_EQ(firstPixel.size(), 4u);
  EXPECT_EQ(firstPixel[0], 0);  // frame n: scanned before the flip was latched
  EXPECT_EQ(firstPixel[1], 9);
  EXPECT_EQ(firstPixel[2], 9);
  EXPECT_EQ(firstPixel[3], 9);
}

}  // namespace
