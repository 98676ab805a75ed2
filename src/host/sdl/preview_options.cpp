#include "host/sdl/preview_options.h"

#include <cerrno>
#include <cstdlib>

#include "host/command_line.h"
#include "host/exit_codes.h"

namespace host::sdl {

namespace {

enum : int {
  kMusic = 256,
  kNoMusic,
  kFullscreen,
  kWindow,
  kScale,
  kInteger,
  kData,
  kVersion,
};

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"music", no_argument, nullptr, kMusic},
    {"no-music", no_argument, nullptr, kNoMusic},
    {"fullscreen", no_argument, nullptr, kFullscreen},
    {"window", required_argument, nullptr, kWindow},
    {"scale", required_argument, nullptr, kScale},
    {"integer", no_argument, nullptr, kInteger},
    {"data", required_argument, nullptr, kData},
    {nullptr, 0, nullptr, 0},
};

// The window is at least the picture's own size and at most what any screen
// has; a scale of 1 to 16 stays inside that.
constexpr long kMinWidth = 320;
constexpr long kMinHeight = 240;
constexpr long kMaxSide = 16384;
constexpr long kMaxScale = 16;

bool ParseWhole(const std::string& text, long min, long max, long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || v < min || v > max) return false;
  value = v;
  return true;
}

}  // namespace

bool ParseWindowSize(const std::string& text, WindowOptions& w) {
  const size_t x = text.find_first_of("xX");
  long width = 0, height = 0;
  if (x == std::string::npos || !ParseWhole(text.substr(0, x), kMinWidth, kMaxSide, width) ||
      !ParseWhole(text.substr(x + 1), kMinHeight, kMaxSide, height)) {
    return false;
  }
  w.width = static_cast<int>(width);
  w.height = static_cast<int>(height);
  return true;
}

bool ParseScale(const std::string& text, WindowOptions& w) {
  long n = 0;
  if (!ParseWhole(text, 1, kMaxScale, n)) return false;
  w.width = static_cast<int>(n * 320);
  w.height = static_cast<int>(n * 240);
  return true;
}

bool ParsePreviewOptions(const std::vector<std::string>& args, PreviewOptions& out, std::string& error) {
  // Conflicts are between options of this command line only: it overrides
  // what out already holds (the configuration file's settings).
  bool sized = false;
  bool musicGiven = false;
  auto handle = [&](int code, const char* value, std::string& err) {
    switch (code) {
      case 'h':
        out.help = true;
        return true;
      case kVersion:
        out.version = true;
        return true;
      case kMusic:
      case kNoMusic:
        if (musicGiven && *out.music != (code == kMusic)) {
          err = "--music and --no-music together";
          return false;
        }
        musicGiven = true;
        out.music = code == kMusic;
        return true;
      case kFullscreen:
        out.window.fullscreen = true;
        return true;
      case kInteger:
        out.window.integer = true;
        return true;
      case kWindow:
        if (sized) {
          err = "--window and --scale together";
          return false;
        }
        sized = true;
        if (!ParseWindowSize(value, out.window)) {
          err = std::string("bad --window ") + value + " (WxH, at least 320x240)";
          return false;
        }
        return true;
      case kScale:
        if (sized) {
          err = "--window and --scale together";
          return false;
        }
        sized = true;
        if (!ParseScale(value, out.window)) {
          err = std::string("bad --scale ") + value + " (a whole number from 1 to 16)";
          return false;
        }
        return true;
      case kData:
        if (*value == '\0') {
          err = "bad --data (an empty folder name)";
          return false;
        }
        out.dataDir = value;
        return true;
      default:
        err = "unknown option";
        return false;
    }
  };
  std::vector<std::string> rest;
  if (!cli::ParseOptions(args, "h", kLongOptions, handle, rest, error)) return false;
  if (!rest.empty()) {
    error = "unexpected argument " + rest.front();
    return false;
  }
  return true;
}

std::string PreviewHelp() {
  return std::string(kPreviewUsage) +
         "\n"
         "\n"
         "Plays the VORKANT preview: asks whether to play the music, then shows the\n"
         "demo in a window.\n"
         "\n"
         "Options:\n"
         "  --music, --no-music  answer the music question ahead: the question is still\n"
         "                       shown and the answer taken as its key, not echoed\n"
         "  --fullscreen         start in fullscreen\n"
         "  --window WxH         window size in pixels (default 960x720)\n"
         "  --scale N            window of N x 320 by N x 240 pixels\n"
         "  --integer            scale by whole numbers only, centred, black borders\n"
         "                       (default: the largest crisp 4:3 picture)\n"
         "  --data DIR           the data set's folder (preview.gfx, preview1..3.sfx)\n"
         "  -h, --help           this text\n"
         "  --version            the version\n"
         "\n"
         "Configuration file:\n"
         "  $XDG_CONFIG_HOME/preview/preview.conf (~/.config/preview/preview.conf)\n"
         "  holds settings that last, one \"key = value\" a line, # starting a comment\n"
         "  line. Keys: fullscreen, integer (yes or no), music (yes, no or ask),\n"
         "  window (WxH), scale (N), data (DIR). The command line overrides it; a bad\n"
         "  line is reported with its line number and its key keeps its default.\n"
         "\n"
         "The data set:\n"
         "  --data DIR, else $PREVIEW_DATA, else the data key of the configuration\n"
         "  file (each must hold a set), else the current folder if it holds\n"
         "  preview.gfx, else the user's copy in $XDG_DATA_HOME/preview\n"
         "  (~/.local/share/preview), made from\n"
         "  the installed one (beside the program, in $XDG_DATA_DIRS).\n"
         "  preview-mkdata DIR makes a new one.\n"
         "\n"
         "Keys:\n"
         "  Y, N                 music or none, at the question; Escape there quits\n"
         "  Escape               ends the show from the title words on\n"
         "  Alt+Enter, F11       fullscreen on and off\n"
         "  closing the window   ends the program at once\n"
         "  Keys piped to standard input count as typed ones. Started without a\n"
         "  terminal, the question and the end screen appear in the window; the end\n"
         "  screen stays until a key is pressed or the window closed.\n"
         "\n"
         "Exit codes:\n" +
         exit_code::HelpLines(exit_code::kPreview);
}

}  // namespace host::sdl
