// The native golden runs, compiled for the browser: prints each run's lines
// after a "== NAME" line, then "== end". The browser test compares them with
// tests/golden/. With arguments NAME EVERY: that run alone, with every
// EVERY-th frame (the page's own golden run compares every frame with it).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "golden_scenario.h"

int main(int argc, char** argv) {
  const char* only = argc > 2 ? argv[1] : nullptr;
  const uint64_t every = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : golden::kEvery;
  for (const golden::Scenario& sc : golden::Scenarios()) {
    if (only && std::strcmp(only, sc.name) != 0) continue;
    std::printf("== %s\n", sc.name);
    for (const std::string& line : golden::RunScenario(sc, "/data", every)) std::printf("%s\n", line.c_str());
  }
  std::printf("== end\n");
  std::fflush(stdout);
  return 0;
}
