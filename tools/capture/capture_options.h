// The command line of preview-capture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/virtual/virtual_host.h"

namespace capture {

struct FrameRange {
  uint64_t first = 0;
  uint64_t last = 0;
};

// Without --answer nothing is typed: the question meets the end of input,
// as a program started with nothing to read would.
inline ::host::VirtualHostOptions CaptureHostDefaults() {
  ::host::VirtualHostOptions o;
  o.answer.clear();
  return o;
}

struct CaptureOptions {
  host::VirtualHostOptions host = CaptureHostDefaults();
  std::vector<FrameRange> frames;
  std::string outDir;
  std::string audioPath;
  std::string videoPath;
  bool help = false;
  bool version = false;
};

inline constexpr const char* kUsage =
    "usage: preview-capture [--answer TEXT] [--key SECONDS:KEY]... [--speed E] [--time-of-day HH:MM:SS.hh] "
    "[--frames LIST --out DIR] [--text-screen] [--until SECONDS] [--audio FILE.wav] [--video FILE] "
    "[--help] [--version]";

// What --help prints: the usage and every option.
const char* CaptureHelp();

// False with a one-line reason when the command line is not one the tool
// takes. args are the arguments after the program's name.
bool ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& out, std::string& error);

// The pieces, for the parser's own use and its tests.
bool ParseSeconds(const std::string& text, uint64_t& ns);
bool ParseKeyName(const std::string& name, host::KeyEntry& key);
bool ParseFrameList(const std::string& text, std::vector<FrameRange>& ranges);
bool ParseTimeOfDay(const std::string& text, uint32_t& hundredths);
bool ParseSpeed(const std::string& text, uint16_t& ticks);
std::string UnescapeAnswer(const std::string& text);

bool FrameWanted(const std::vector<FrameRange>& ranges, uint64_t n);

}  // namespace capture
