// The show on this machine: a window, the sound card and the terminal.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "host/sdl/data_dir.h"
#include "host/sdl/preview_options.h"
#include "host/sdl/real_host.h"
#include "host/sdl/terminal.h"
#include "preview_version.h"

int main(int argc, char** argv) {
  host::sdl::PreviewOptions options;
  std::string error;
  if (!host::sdl::ParsePreviewOptions(std::vector<std::string>(argv, argv + argc), options, error)) {
    std::fprintf(stderr, "preview: %s\n%s\n", error.c_str(), host::sdl::kPreviewUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(host::sdl::PreviewHelp().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("preview %s\n", PREVIEW_VERSION);
    return 0;
  }
  // The show opens its files by their bare names, in its own folder.
  const host::sdl::DataDirChoice data =
      host::sdl::ChooseDataDir(options.dataDir, host::sdl::DataDirPlacesFromEnvironment());
  if (data.dir.empty()) {
    std::fputs(data.error.c_str(), stderr);
    return host::sdl::kNoDataSetExitCode;
  }
  if (data.dir != "." && ::chdir(data.dir.c_str()) != 0) {
    std::fprintf(stderr, "preview: cannot enter %s\n", data.dir.c_str());
    return host::sdl::kNoDataSetExitCode;
  }
  host::RealHostOptions hostOptions;
  hostOptions.window = options.window;
  hostOptions.music = options.music;
  hostOptions.consoleInWindow = host::sdl::ConsoleBelongsInWindow();
  hostOptions.notice = data.notice;
  const int code = host::RunOnRealHost(&RunProgram, hostOptions);
  host::terminal::Restore();
  return code;
}
