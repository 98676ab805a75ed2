// SIGINT, SIGTERM and SIGHUP end a capture cleanly: the signal is noted, the
// run stops at its next step of emulated time (module files blank, machine
// put back), temporaries go, and the tool exits with 128 + the signal.
#pragma once

namespace capture {

void InstallStopSignals();
// The stop signal that arrived, 0 while none has.
int StopSignal();

}  // namespace capture
