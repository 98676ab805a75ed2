// Feeds arbitrary bytes to the picture loader as one picture region, into a
// planar page or onto the linear screen.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/errors.h"
#include "host/virtual_host.h"
#include "platform/picture.h"
#include "platform/vga.h"

namespace {

host::VirtualHost* PictureHost() {
  static host::VirtualHost* vh = [] {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    return new host::VirtualHost(o);
  }();
  return vh;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::string name = "/tmp/fuzz-picture-" + std::to_string(::getpid()) + ".pcx";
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
  try {
    LoadPicture(name.c_str(), planar, 0, end);
  } catch (const ProgramEnd&) {
    // A short file ends in the run-time error report: a proper outcome.
  }
  return 0;
}
