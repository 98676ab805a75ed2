/*
 * Turns the command line of preview-capture into a CaptureOptions, or refuses it with a one-line
 * reason. ParseCaptureOptions hands the arguments to host::cli::ParseOptions, whose callback
 * passes most values to one of the Parse functions here and stores the result in the options.
 * Those functions check a whole string and return false for anything left over. Rules that span
 * several options are checked only after the last argument has been read. The options are filled
 * in as the arguments come, so after a refusal they may be partly set and must not be used.
 * FrameWanted serves later, to ask whether a frame number lies in the parsed list.
 */
#include "capture_options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host/command_line.h"
#include "host/exit_codes.h"
#include "host/key_rules.h"

namespace capture {

namespace {

// Reads a whole string as a number from 0 to max, max included. value is written only on success,
// so a caller's default survives a refusal.
bool ParseUnsigned(const std::string& text, int base, uint64_t max, uint64_t& value) {
  // strtoull skips leading blanks and takes a sign, even turning "-1" into a huge number; asking
  // for a digit first keeps these out. A letter such as "a" passes here in base 10 too, but
  // strtoull then stops at once and the check for the end refuses it.
  if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0]))) return false;
  // strtoull reports overflow only through errno and never clears it, so an old error would look
  // like a failure here.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || v > max) return false;
  value = v;
  return true;
}

bool ParseTwoDigits(const std::string& text, unsigned limit, unsigned& v) {
  if (text.size() != 2 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
      !std::isdigit(static_cast<unsigned char>(text[1]))) {
    return false;
  }
  // "07" gives 7. v is written even when it reaches the limit and false is returned, so callers
  // pass locals and copy them out only on success.
  v = static_cast<unsigned>((text[0] - '0') * 10 + (text[1] - '0'));
  return v < limit;
}

}  // namespace

// Seconds as decimal text become whole nanoseconds, rounded to the nearest: "1.5" gives
// 1500000000. The first character must be a digit or a point, which shuts out signs, blanks, "inf"
// and "nan", all of which strtod would take.
bool ParseSeconds(const std::string& text, uint64_t& ns) {
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
  char* end = nullptr;
  const double s = std::strtod(text.c_str(), &end);
  // The cap of 1e7 seconds makes at most 1e16 nanoseconds, well inside what llround can return. A
  // lone "." converts nothing, so end still points at it and it is refused here.
  if (*end != '\0' || !std::isfinite(s) || s < 0 || s > 1e7) return false;
  ns = static_cast<uint64_t>(std::llround(s * 1e9));
  return true;
}

// The pairs hold the character code, then the scan code. Names are matched in lower case, and key
// stays as it was when the name is refused.
bool ParseKeyName(const std::string& name, host::KeyEntry& key) {
  if (name == "esc") {
    key = host::kEscapeKey;
  } else if (name == "enter") {
    key = {13, 28};
  } else if (name == "space") {
    key = {' ', 57};
  } else if (name.size() >= 2 && name[0] == 'f') {
    uint64_t n = 0;
    if (!ParseUnsigned(name.substr(1), 10, 10, n) || n < 1) return false;
    key = {0, static_cast<uint8_t>(58 + n)};  // F1..F10 are scan codes 59..68
  } else if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    key = host::KeyForCharacter(name[0]);
  } else {
    return false;
  }
  return true;
}

// "3,10-12" appends {3,3} and {10,12}. Ranges are added to what the vector already holds, neither
// sorted nor merged, and those read before a bad item stay in it.
bool ParseFrameList(const std::string& text, std::vector<FrameRange>& ranges) {
  if (text.empty()) return false;
  size_t start = 0;
  // The comparison includes the end of the text, so "3," leads to one more, empty item, which
  // ParseUnsigned refuses. After a proper last item start is size + 1 and the loop ends.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    const size_t dash = item.find('-');
    FrameRange r;
    if (dash == std::string::npos) {
      if (!ParseUnsigned(item, 10, UINT32_MAX, r.first)) return false;
      r.last = r.first;
    } else if (!ParseUnsigned(item.substr(0, dash), 10, UINT32_MAX, r.first) ||
               !ParseUnsigned(item.substr(dash + 1), 10, UINT32_MAX, r.last) || r.last < r.first) {
      return false;
    }
    ranges.push_back(r);
    start = comma + 1;
  }
  return true;
}

bool ParseTimeOfDay(const std::string& text, uint32_t& hundredths) {
  // HH:MM:SS.hh, the hundredths optional.
  if (text.size() != 8 && text.size() != 11) return false;
  // The length check has to come first: it is what makes these fixed positions exist.
  if (text[2] != ':' || text[5] != ':' || (text.size() == 11 && text[8] != '.')) return false;
  unsigned h = 0, m = 0, s = 0, c = 0;
  if (!ParseTwoDigits(text.substr(0, 2), 24, h) || !ParseTwoDigits(text.substr(3, 2), 60, m) ||
      !ParseTwoDigits(text.substr(6, 2), 60, s) ||
      (text.size() == 11 && !ParseTwoDigits(text.substr(9, 2), 100, c))) {
    return false;
  }
  // "01:02:03.04" gives 3723 seconds and 4 hundredths, so 372304. The largest, 23:59:59.99, is
  // 8639999; without hundredths c stays 0.
  hundredths = ((h * 60 + m) * 60 + s) * 100 + c;
  return true;
}

bool ParseSpeed(const std::string& text, uint16_t& ticks) {
  uint64_t v = 0;
  // The prefix counts only with something after it, so "0x" alone is read as decimal and refused.
  // "0x1F" gives 31.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (!ParseUnsigned(hex ? text.substr(2) : text, hex ? 16 : 10, 0xFFFF, v)) return false;
  if (!hex && text.find_first_not_of("0123456789") != std::string::npos) return false;
  ticks = static_cast<uint16_t>(v);
  return true;
}

bool ParseVideoSize(const std::string& text, int& width, int& height) {
  // Splits at the first x. In "640x480x2" the second half is "480x2", which ParseUnsigned refuses
  // for its leftover text. The upper bounds are checked there too, the lower ones further down,
  // and the outputs are set only when both sides pass.
  const size_t x = text.find('x');
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || text.find_first_not_of("0123456789x") != std::string::npos ||
      !ParseUnsigned(text.substr(0, x), 10, 7680, w) || !ParseUnsigned(text.substr(x + 1), 10, 4320, h)) {
    return false;
  }
  // Even sides: what every encoder and player takes.
  if (w < 320 || h < 200 || w % 2 != 0 || h % 2 != 0) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

std::string UnescapeAnswer(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char n = text[i + 1];
      if (n == 'e') {
        out.push_back('\x1b');
        ++i;
        continue;
      }
      if (n == 'r' || n == 'n') {
        out.push_back('\r');
        ++i;
        continue;
      }
      if (n == '\\') {
        out.push_back('\\');
        // Skipping the second backslash keeps it from starting an escape of its own: \\n gives a
        // backslash and the letter n, not Enter.
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Both ends of a range count. An empty list wants no frame, and overlapping or unsorted ranges do
// no harm, as the first match decides.
bool FrameWanted(const std::vector<FrameRange>& ranges, uint64_t n) {
  for (const FrameRange& r : ranges) {
    if (n >= r.first && n <= r.last) return true;
  }
  return false;
}

namespace {

// Codes for options without a short letter. They start at 256, above every character code, so they
// cannot collide with 'h'.
enum : int {
  kAnswer = 256,
  kKey,
  kSpeed,
  kTimeOfDay,
  kFrames,
  kOut,
  kUntil,
  kAudio,
  kVideo,
  kVideoSize,
  kVideoRate,
  kVideoFormat,
  kTextScreen,
  kVersion,
};

// Each last member is the code that handle switches on, so a new option needs a row here and a
// case there. The all-zero row marks the end of the table.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"answer", required_argument, nullptr, kAnswer},
    {"key", required_argument, nullptr, kKey},
    {"speed", required_argument, nullptr, kSpeed},
    {"time-of-day", required_argument, nullptr, kTimeOfDay},
    {"frames", required_argument, nullptr, kFrames},
    {"out", required_argument, nullptr, kOut},
    {"text-screen", no_argument, nullptr, kTextScreen},
    {"until", required_argument, nullptr, kUntil},
    {"audio", required_argument, nullptr, kAudio},
    {"video", required_argument, nullptr, kVideo},
    {"video-size", required_argument, nullptr, kVideoSize},
    {"video-rate", required_argument, nullptr, kVideoRate},
    {"video-format", required_argument, nullptr, kVideoFormat},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

std::string CaptureHelp() {
  return "Runs preview on the virtual host in the current folder (emulated time,\n"
         "scripted keys, no window) and keeps frames, soundtrack or video.\n"
         "\n"
         "  --answer TEXT         keys typed at the terminal, in order (\\e Escape,\n"
         "                        \\r Enter); without it the input has ended\n"
         "  --key SECONDS:KEY     a key pressed in the window at that emulated time\n"
         "                        (esc, enter, space, f1..f10, a letter or digit)\n"
         "  --speed E             what the speed measurement finds (timer ticks)\n"
         "  --time-of-day HH:MM:SS.hh  the clock at start\n"
         "  --frames LIST         frames to keep (numbers and ranges a-b, comma-separated)\n"
         "  --out DIR             where the frames go, as frame-NNNNNN.png\n"
         "  --text-screen         text-mode frames show the console as the 80x25 text\n"
         "                        screen (640x400), and console.png keeps the last one\n"
         "  --until SECONDS       end the run there, as a closed window would\n"
         "  --audio FILE.wav      the soundtrack\n"
         "  --video FILE          the show as a video with its soundtrack (ffmpeg): H.264\n"
         "                        without chroma subsampling (4:4:4), AAC sound\n"
         "  --video-size WxH      its picture, even sides from 320x200 to 7680x4320\n"
         "                        (1440x1080): the 4:3 picture fitted in with crisp\n"
         "                        pixels as the window draws it, black borders\n"
         "  --video-rate 70|60    every frame scanned out, at 70.086 per second (70),\n"
         "                        or at each 1/60 s the newest one, as a 60 Hz\n"
         "                        display shows the show (60)\n"
         "  --video-format F      mp4, mkv or mov; without it the name's ending says,\n"
         "                        and a device, a pipe or a name without an ending\n"
         "                        gets mkv (Matroska, which streams)\n"
         "  -h, --help            this text\n"
         "  --version             the version\n"
         "\n"
         "The credits repeat until Escape: a run that passes the question needs\n"
         "--until, an Escape key or an Escape typed ahead in --answer.\n"
         "\n"
         "Exit codes (2 also for a run without an end):\n" +
         host::exit_code::HelpLines(host::exit_code::kCapture);
}

// Where an option is repeated the last value wins, except for --key and --frames, which add to
// what came before.
bool ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& out, std::string& error) {
  bool haveFrames = false;
  bool haveVideoSettings = false;
  auto handle = [&](int code, const char* arg, std::string& err) {
    // Options without an argument may bring a null pointer, from which a std::string must not be
    // built.
    const std::string value = arg ? arg : "";
    switch (code) {
      case 'h':
        out.help = true;
        return true;
      case kVersion:
        out.version = true;
        return true;
      case kAnswer:
        out.host.answer = UnescapeAnswer(value);
        return true;
      case kKey: {
        // Cut at the first colon: "1.5:f1" is key F1 at 1500000000 ns. Keys are kept in the order
        // given, not sorted by time.
        const size_t colon = value.find(':');
        host::TimedKey k;
        if (colon == std::string::npos || !ParseSeconds(value.substr(0, colon), k.at) ||
            !ParseKeyName(value.substr(colon + 1), k.key)) {
          err = "bad --key " + value + " (SECONDS:KEY, KEY esc, a letter, a digit, enter, space, f1..f10)";
          return false;
        }
        out.host.windowKeys.push_back(k);
        return true;
      }
      case kSpeed:
        if (!ParseSpeed(value, out.host.speedTicks)) {
          err = "bad --speed " + value + " (0 to 65535, or hex 0x0 to 0xFFFF)";
          return false;
        }
        return true;
      case kTimeOfDay:
        if (!ParseTimeOfDay(value, out.host.timeOfDayHundredths)) {
          err = "bad --time-of-day " + value + " (HH:MM:SS.hh)";
          return false;
        }
        return true;
      case kFrames:
        if (!ParseFrameList(value, out.frames)) {
          err = "bad --frames " + value + " (numbers and ranges a-b, comma-separated)";
          return false;
        }
        haveFrames = true;
        return true;
      case kOut:
        // An empty name would be taken for no --out at all, and nothing kept.
        if (value.empty()) {
          err = "bad --out (an empty name)";
          return false;
        }
        out.outDir = value;
        return true;
      case kTextScreen:
        out.host.textScreen = true;
        return true;
      case kUntil: {
        uint64_t ns = 0;
        if (!ParseSeconds(value, ns)) {
          err = "bad --until " + value + " (seconds)";
          return false;
        }
        out.host.until = ns;
        return true;
      }
      case kAudio:
        // An empty name would be taken for no --audio at all, and nothing kept.
        if (value.empty()) {
          err = "bad --audio (an empty name)";
          return false;
        }
        out.audioPath = value;
        return true;
      case kVideo:
        // An empty name would be taken for no --video at all, and nothing kept.
        if (value.empty()) {
          err = "bad --video (an empty name)";
          return false;
        }
        out.videoPath = value;
        return true;
      case kVideoSize:
        if (!ParseVideoSize(value, out.video.width, out.video.height)) {
          err = "bad --video-size " + value + " (WxH, even, from 320x200 to 7680x4320)";
          return false;
        }
        haveVideoSettings = true;
        return true;
      case kVideoRate:
        // Compared as text, so "60.0" or "070" is refused although the number would fit.
        if (value != "70" && value != "60") {
          err = "bad --video-rate " + value + " (70 or 60)";
          return false;
        }
        out.video.rate = value == "70" ? 70 : 60;
        haveVideoSettings = true;
        return true;
      case kVideoFormat:
        // An empty value is refused as well, which leaves an empty format to mean that the option
        // was not given.
        if (value != "mp4" && value != "mkv" && value != "mov") {
          err = "bad --video-format " + value + " (mp4, mkv or mov)";
          return false;
        }
        out.video.format = value;
        haveVideoSettings = true;
        return true;
      default:
        err = "unknown option";
        return false;
    }
  };
  // The option parser takes a full argument vector with the program's name in front, and args
  // comes without it.
  std::vector<std::string> argv = {"preview-capture"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> rest;
  if (!host::cli::ParseOptions(argv, "h", kLongOptions, handle, rest, error)) return false;
  if (!rest.empty()) {
    error = "unexpected argument " + rest.front();
    return false;
  }
  // Help and version return before the rules on combinations, so --help works beside an otherwise
  // incomplete command line.
  if (out.help || out.version) return true;
  // The text screen's last picture needs only the folder.
  if (haveFrames ? out.outDir.empty() : !out.outDir.empty() && !out.host.textScreen) {
    error = "--frames and --out go together";
    return false;
  }
  // The flag is needed because the settings have defaults: a typed 1440x1080 looks just like none
  // given.
  if (haveVideoSettings && out.videoPath.empty()) {
    error = "--video-size, --video-rate and --video-format go with --video";
    return false;
  }
  return true;
}

}  // namespace capture
