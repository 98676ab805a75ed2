#include "music/module_header.h"

#include <memory>
#include <new>

#include "driver/byte_file.h"
#include "driver/errors.h"
#include "driver/globals.h"
#include "music/player.h"
#include "platform/clock.h"
#include "resources/layout.h"

namespace {
constexpr int kHeapOverflow = 203;
}

void RestoreModuleHeader(int32_t headerOffset, const std::string& moduleName, bool resetClock) {
  if (!MusicEnabled) return;
  constexpr size_t n = layout::kModuleHeaderSize;
  std::unique_ptr<uint8_t[]> headerBuffer(new (std::nothrow) uint8_t[n]);
  if (!headerBuffer) RunTimeError(kHeapOverflow, "allocation of the module header buffer");
  {
    ByteFile gfx;
    gfx.Open(layout::kGfxName, 1);
    gfx.Seek(headerOffset);
    gfx.Read(headerBuffer.get(), n);
    gfx.Close();
  }
  {
    ByteFile module;
    module.Open(moduleName, 1);
    module.Write(headerBuffer.get(), n);
    module.Close();
  }
  headerBuffer.reset();
  if (resetClock) ClockReset();
  PlayModule(moduleName, 8000, false);
  // Blank again whether or not the module loaded: the file on disk never
  // keeps its header beyond this point.
  const uint8_t zeros[layout::kModuleHeaderSize] = {};
  ByteFile module;
  module.Open(moduleName, 1);
  module.Write(zeros, n);
  module.Close();
}
