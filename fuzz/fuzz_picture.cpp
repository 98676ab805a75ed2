// Feeds arbitrary bytes to the picture loader as one picture region, into a
// planar page or onto the linear screen.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/virtual/virtual_host.h"
#include "platform/picture.h"
#include "platform/vga.h"
#include "runtime/errors.h"

namespace {

host::VirtualHost* PictureHost() {
  static host::VirtualHost* vh = [] {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    return new host::VirtualHost(o);
  }();
  return vh;
}

char gPictureFile[512];
void RemovePictureFile() {
  std::remove(gPictureFile);
}

const std::string& PicturePath() {
  static const std::string path = [] {
    const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("fuzz-picture-" + std::to_string(::getpid()) + ".pcx");
    // The file goes when the process ends (every -fork worker has its own).
    std::snprintf(gPictureFile, sizeof gPictureFile, "%s", p.c_str());
    std::atexit(RemovePictureFile);
    return p.string();
  }();
  return path;
}

[[noreturn]] void PictureBroken(const char* what) {
  std::fprintf(stderr, "fuzz_picture: %s\n", what);
  std::abort();
}

// A refused picture leaves the screen and the DAC as they were; an accepted
// one leaves the DAC holding its trailer's colours.
void CheckPictureOutcome(const uint8_t* file, int32_t end, const VgaDevice& before) {
  if (end < 128 + 769) return;
  const uint8_t* trailer = file + end - 769;
  const bool accepted =
      file[0] == 0x0A && file[1] == 5 && file[2] == 1 && file[3] == 8 && file[65] == 1 && trailer[0] == 12;
  if (!accepted) {
    if (std::memcmp(before.dac, Vga.dac, sizeof Vga.dac) != 0)
      PictureBroken("a refused picture changed the DAC");
    if (std::memcmp(before.planes, Vga.planes, sizeof Vga.planes) != 0) {
      PictureBroken("a refused picture drew pixels");
    }
    return;
  }
  for (int i = 0; i < 768; ++i) {
    if (Vga.dac[i / 3][i % 3] != trailer[1 + i] >> 2)
      PictureBroken("the DAC does not hold the trailer's colours");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& name = PicturePath();
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  host::SetHost(PictureHost());
  ResetVga();
  const bool planar = data[0] & 1;
  if (planar) {
    InitPlanarMode();
    SetDrawPage(static_cast<uint8_t>(data[0] >> 1 & 3));
  } else {
    InitMode13();
  }
  // The region is the whole file, or a part of it when the first byte asks.
  const int32_t end =
      static_cast<int32_t>(size - 1) - ((data[0] & 0x80) ? static_cast<int32_t>(data[0] & 0x78) : 0);
  static VgaDevice before;
  before = Vga;
  try {
    LoadPicture(name.c_str(), planar, 0, end);
  } catch (const ProgramEnd&) {
    // A short file ends in the run-time error report: a proper outcome.
    return 0;
  }
  CheckPictureOutcome(data + 1, end, before);
  return 0;
}
