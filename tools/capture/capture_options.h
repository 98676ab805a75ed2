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

// How --video is made: the picture's size (the 4:3 picture fitted into it as
// the window fits it, borders black), the frames per second, the container.
struct VideoSettings {
  int width = 1440;
  int height = 1080;
  int rate = 70;       // 70: every frame scanned out; 60: what a 60 Hz display shows
  std::string format;  // mp4, mkv or mov; empty: from the name's ending
};

struct CaptureOptions {
  host::VirtualHostOptions host = CaptureHostDefaults();
  std::vector<FrameRange> frames;
  std::string outDir;
  std::string audioPath;
  std::string videoPath;
  VideoSettings video;
  bool help = false;
  bool version = false;
};

inline constexpr const char* kUsage =
    "usage: preview-capture [--answer TEXT] [--key SECONDS:KEY]... [--speed E] [--time-of-day HH:MM:SS.hh] "
    "[--frames LIST --out DIR] [--text-screen] [--until SECONDS] [--audio FILE.wav] [--video FILE "
    "[--video-size WxH] [--video-rate 70|60] [--video-format mp4|mkv|mov]] "
    "[--help] [--version]";

// What --help prints: the usage and every option.
std::string CaptureHelp();

// False with a one-line reason when the command line is not one the tool
// takes. args are the arguments after the program's name.
bool ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& out, std::string& error);

// The pieces, for the parser's own use and its tests.
bool ParseSeconds(const std::string& text, uint64_t& ns);
bool ParseKeyName(const std::string& name, host::KeyEntry& key);
bool ParseFrameList(const std::string& text, std::vector<FrameRange>& ranges);
bool ParseTimeOfDay(const std::string& text, uint32_t& hundredths);
bool ParseSpeed(const std::string& text, uint16_t& ticks);
bool ParseVideoSize(const std::string& text, int& width, int& height);
std::string UnescapeAnswer(const std::string& text);

bool FrameWanted(const std::vector<FrameRange>& ranges, uint64_t n);

}  // namespace capture
