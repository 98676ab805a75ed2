// The command line of preview.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host::sdl {

inline constexpr int kDefaultWindowWidth = 960;
inline constexpr int kDefaultWindowHeight = 720;

struct WindowOptions {
  int width = kDefaultWindowWidth;
  int height = kDefaultWindowHeight;
  bool fullscreen = false;
  bool integer = false;  // whole-number scaling only, centred, black borders
};

struct PreviewOptions {
  std::optional<bool> music;  // the music question answered ahead
  WindowOptions window;
  std::string dataDir;  // --data, empty when not given
  bool help = false;
  bool version = false;
};

inline constexpr const char* kPreviewUsage =
    "usage: preview [--music | --no-music] [--fullscreen] [--window WxH | --scale N] [--integer] "
    "[--data DIR] [--help] [--version]";

// False with a one-line reason when the command line is not one preview takes
// (args[0] is the program's name). What it gives overrides what out holds.
bool ParsePreviewOptions(const std::vector<std::string>& args, PreviewOptions& out, std::string& error);

// The values of --window (WxH, 320x240 to 16384x16384) and --scale (1 to 16);
// false, w unchanged, when bad.
bool ParseWindowSize(const std::string& text, WindowOptions& w);
bool ParseScale(const std::string& text, WindowOptions& w);

// What --help prints: the usage, every option, the keys, the exit codes.
std::string PreviewHelp();

}  // namespace host::sdl
