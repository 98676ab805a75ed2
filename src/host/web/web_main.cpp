// The show in a browser tab. The page fetches the data set into the in-memory
// file system (/data) before it starts the program, and passes the start
// point its address names as "--start PART|SECONDS".
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "driver/demo.h"
#include "host/viewer_controls.h"
#include "host/web/page_bridge.h"
#include "host/web/web_host.h"

namespace {

// A start point that is not one is told to the page, and the show plays
// from its start: the address is not worth a page that does nothing.
std::optional<host::StartPoint> StartFrom(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--start") != 0) continue;
    host::StartPoint start;
    std::string error;
    if (host::ParseStartPoint(argv[i + 1], start, error)) return start;
    host::web::StartRefused(error.c_str());
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Without the folder the start-up check reports the missing files itself.
  if (::chdir("/data") != 0) std::perror("/data");
  host::web::WebHost h(StartFrom(argc, argv));
  host::SetHost(&h);
  int code = 0;
  // A jump back ends a run and begins the next.
  do {
    code = RunProgram();
  } while (h.TakeRestart());
  h.Finish();
  host::SetHost(nullptr);
  host::web::ProgramEnded(code);
  return code;
}
