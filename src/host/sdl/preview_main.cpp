// The show on this machine: a window, the sound card and the terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "host/console.h"
#include "host/exit_codes.h"
#include "host/host.h"
#include "host/sdl/data_dir.h"
#include "host/sdl/preview_config.h"
#include "host/sdl/preview_options.h"
#include "host/sdl/run_on_real_host.h"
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
  host::sdl::CommandLine commandLine;
  std::string error;
  if (!host::sdl::ParseCommandLine(args, commandLine, error)) {
    std::fprintf(stderr, "preview: %s\n%s\n", error.c_str(), host::sdl::kPreviewUsage);
    return host::exit_code::kUsage;
  }
  if (commandLine.help) {
    std::fputs(host::sdl::PreviewHelp().c_str(), stdout);
    return 0;
  }
  if (commandLine.version) {
    std::printf("preview %s\n", PREVIEW_VERSION);
    return 0;
  }
  // Each source once, merged once: the defaults, the file, the environment,
  // the command line.
  std::vector<std::string> complaints;
  host::sdl::SettingsLayer file;
  const bool named = !commandLine.configFile.empty();
  const std::string configFile = commandLine.noConfig ? ""
                                 : named              ? commandLine.configFile
                                                      : host::sdl::ConfigFilePathFromEnvironment();
  if (!host::sdl::ReadConfigFile(configFile, named, file, complaints) && named) {
    // A file the user named and that cannot be read is a bad option.
    std::fprintf(stderr, "%s%s\n", complaints.front().c_str(), host::sdl::kPreviewUsage);
    return host::exit_code::kUsage;
  }
  for (const std::string& c : complaints) gConfigNotice += c;
  gConfigNotice += host::sdl::RenderVariableComplaint(std::getenv("PREVIEW_RENDER"));
  const host::sdl::MergedSettings merged =
      host::sdl::MergeSettings(file, host::sdl::EnvironmentSettings(), commandLine.settings);
  if (commandLine.printConfig) {
    std::fputs(gConfigNotice.c_str(), stderr);
    struct stat st {};
    const std::string read = commandLine.noConfig                   ? "none (--no-config)"
                             : configFile.empty()                   ? "none (no home folder)"
                             : ::stat(configFile.c_str(), &st) != 0 ? configFile + " (there is none)"
                                                                    : configFile;
    std::fputs(host::sdl::PrintedConfig(merged, read).c_str(), stdout);
    return 0;
  }
  const host::sdl::PreviewOptions& options = merged.options;
  host::sdl::DataDirPlaces places = host::sdl::DataDirPlacesFromEnvironment();
  const host::sdl::Given& data = merged.inForce[static_cast<size_t>(host::sdl::Slot::kData)];
  // The data folder's source is named in what is said about it: PREVIEW_DATA
  // by the variable's own path, a file's key by its file and line.
  std::string dataOption = options.dataDir;
  if (data.source == host::sdl::Source::kEnvironment) {
    dataOption.clear();
  } else {
    places.variable.clear();
  }

  host::RealHostOptions hostOptions;
  hostOptions.window = options.window;
  hostOptions.music = options.music;
  hostOptions.consoleInWindow = host::sdl::ConsoleBelongsInWindow();
  hostOptions.start = commandLine.start;
  // The show opens its files by their bare names, in its own folder.
  const host::sdl::DataDirChoice chosen = host::sdl::ChooseDataDir(dataOption, places);
  if (chosen.dir.empty()) {
    std::string why = chosen.error;
    const std::string prefix = "preview: ";
    if (data.source == host::sdl::Source::kFile && why.rfind(prefix, 0) == 0) {
      why.insert(prefix.size(), data.where + ": data = " + data.value + ": ");
    }
    return Refuse(why, hostOptions);
  }
  if (chosen.dir != "." && ::chdir(chosen.dir.c_str()) != 0) {
    return Refuse("preview: cannot enter " + chosen.dir + "\n", hostOptions);
  }
  hostOptions.notice = gConfigNotice + chosen.notice;
  const int code = host::RunOnRealHost(&RunProgram, hostOptions);
  host::console::EndLine();
  host::terminal::Restore();
  return code;
}
