// With PREVIEW_TIMING_REPORT=1, how the show kept time goes to stderr at the
// end: how late the waits returned, the CPU used, the first frame's delay.
#pragma once

namespace host::sdl {

class RealHost;

void PrintTimingReport(RealHost& h);

}  // namespace host::sdl
