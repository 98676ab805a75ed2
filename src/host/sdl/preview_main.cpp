// The show on this machine: a window, the sound card and the terminal.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "host/exit_codes.h"
#include "host/host.h"
#include "host/sdl/data_dir.h"
#include "host/sdl/preview_config.h"
#include "host/sdl/preview_options.h"
#include "host/sdl/real_host.h"
#include "host/sdl/terminal.h"
#include "host/sdl/window_icon.h"
#include "preview_version.h"

namespace {

std::string gRefusal;  // in code page 437, CR LF line ends
// The configuration file's bad lines, for stderr once the screen was cleared.
std::string gConfigNotice;

int ShowRefusal() {
  host::TheHost().ConsoleWrite(gRefusal);
  return host::sdl::kNoDataSetExitCode;
}

// No data set to run on. The message goes to stderr; without a terminal
// nobody reads that, so the window shows it too, until a key is pressed.
int Refuse(const std::string& message, const host::RealHostOptions& hostOptions) {
  std::fputs((gConfigNotice + message).c_str(), stderr);
  if (!hostOptions.consoleInWindow) return host::sdl::kNoDataSetExitCode;
  for (const char c : message) {
    if (c == '\n') gRefusal += '\r';
    gRefusal += c;
  }
  const int code = host::RunOnRealHost(&ShowRefusal, hostOptions);
  host::terminal::Restore();
  return code == host::kNoDisplayExitCode ? host::sdl::kNoDataSetExitCode : code;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: a closed stdin must not become the number
  // of some pipe the program then waits on.
  host::terminal::OpenClosedStandardStreams();
  host::sdl::NameWindowsAfterDesktopEntry();
  const std::vector<std::string> args(argv, argv + argc);
  host::sdl::PreviewOptions options;
  std::string error;
  if (!host::sdl::ParsePreviewOptions(args, options, error)) {
    std::fprintf(stderr, "preview: %s\n%s\n", error.c_str(), host::sdl::kPreviewUsage);
    return host::exit_code::kUsage;
  }
  if (options.help) {
    std::fputs(host::sdl::PreviewHelp().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("preview %s\n", PREVIEW_VERSION);
    return 0;
  }
  // The file's settings, then the command line over them (which passed above).
  const bool dataGiven = !options.dataDir.empty();
  std::vector<std::string> complaints;
  options = host::sdl::PreviewOptions{};
  host::sdl::ApplyConfigFile(host::sdl::ConfigFilePathFromEnvironment(), options, complaints);
  host::sdl::ParsePreviewOptions(args, options, error);
  for (const std::string& c : complaints) gConfigNotice += c;
  const host::sdl::DataDirPlaces places = host::sdl::DataDirPlacesFromEnvironment();
  // PREVIEW_DATA, set for this run, goes before the file's lasting data key.
  if (!dataGiven && !places.variable.empty()) options.dataDir.clear();

  host::RealHostOptions hostOptions;
  hostOptions.window = options.window;
  hostOptions.music = options.music;
  hostOptions.consoleInWindow = host::sdl::ConsoleBelongsInWindow();
  // The show opens its files by their bare names, in its own folder.
  const host::sdl::DataDirChoice data = host::sdl::ChooseDataDir(options.dataDir, places);
  if (data.dir.empty()) return Refuse(data.error, hostOptions);
  if (data.dir != "." && ::chdir(data.dir.c_str()) != 0) {
    return Refuse("preview: cannot enter " + data.dir + "\n", hostOptions);
  }
  hostOptions.notice = gConfigNotice + data.notice;
  const int code = host::RunOnRealHost(&RunProgram, hostOptions);
  host::terminal::Restore();
  return code;
}
