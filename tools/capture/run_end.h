// Whether a capture ends by itself. The credits repeat until Escape, so a run
// that gets past the music question needs an Escape (in the window, or typed
// ahead in the answer) or an end time; without an answer the question meets
// the end of input and the run ends there (run-time error 100).
#pragma once

#include "host/virtual/virtual_host.h"

namespace capture {

bool RunHasAnEnd(const host::VirtualHostOptions& options);

}  // namespace capture
