// The whole show on the virtual host as the benchmarks run it: no music,
// no console, Escape at 200 s in the burning credits.
#pragma once

#include "host/virtual/virtual_host.h"

inline host::VirtualHostOptions WholeShowOptions() {
  host::VirtualHostOptions o;
  o.answer = "n";
  o.consoleToStdout = false;
  host::TimedKey esc;
  esc.at = 200ull * host::kNsPerSecond;
  esc.key = {27, 1};
  o.windowKeys.push_back(esc);
  return o;
}
