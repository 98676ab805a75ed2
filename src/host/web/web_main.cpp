// The show in a browser tab. The page fetches the data set into the in-memory
// file system (/data) before it starts the program.
#include <unistd.h>

#include <cstdio>

#include "driver/demo.h"
#include "host/web/page_bridge.h"
#include "host/web/web_host.h"

int main() {
  // Without the folder the start-up check reports the missing files itself.
  if (::chdir("/data") != 0) std::perror("/data");
  host::web::WebHost h;
  host::SetHost(&h);
  const int code = RunProgram();
  h.Finish();
  host::SetHost(nullptr);
  host::web::ProgramEnded(code);
  return code;
}
