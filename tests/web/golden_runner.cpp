// The native golden runs, compiled for the browser: prints each run's lines
// after a "== NAME" line, then "== end". The browser test compares them with
// tests/golden/.
#include <cstdio>

#include "golden_scenario.h"

int main() {
  for (const golden::Scenario& sc : golden::Scenarios()) {
    std::printf("== %s\n", sc.name);
    for (const std::string& line : golden::RunScenario(sc, "/data")) std::printf("%s\n", line.c_str());
  }
  std::printf("== end\n");
  std::fflush(stdout);
  return 0;
}
