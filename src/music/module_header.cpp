#include "music/module_header.h"

#include <memory>
#include <new>

#include "host/dos_file.h"
#include "host/exit_codes.h"
#include "host/file_lock.h"
#include "host/host.h"
#include "music/player.h"
#include "platform/clock.h"
#include "resources/layout.h"
#include "runtime/byte_file.h"
#include "runtime/errors.h"
#include "runtime/globals.h"

namespace {

using host::exit_code::kHeapOverflow;
using host::exit_code::kModuleLocked;
constexpr uint8_t kZeros[layout::kModuleHeaderSize] = {};

// The header is on disk and something failed: one more blanking, its own
// errors unheeded, before the failure is reported.
void BlankOnce(const std::string& moduleName) {
  host::dos::File file;
  if (file.Open(moduleName) != host::dos::kOk) return;
  size_t put = 0;
  file.Write(kZeros, sizeof kZeros, put);
  file.Close();
}

[[noreturn]] void ModuleLocked(const std::string& moduleName) {
  EndWithMessage(moduleName + " stays locked by another run of the program.\r\n", kModuleLocked);
}

// Writes the first 1083 bytes of the module file. Once any of them may be
// on disk (a write fails part way; a close or an open of the blanking fails
// after the restore), the file is blanked once more before the report.
void WriteHeader(const std::string& moduleName, const uint8_t* bytes, bool headerOnDisk) {
  ByteFile module;
  int rc = module.TryOpen(moduleName, 1);
  const char* operation = "open";
  if (rc == 0) {
    rc = module.TryWrite(bytes, layout::kModuleHeaderSize);
    operation = "write";
    if (rc == 0) {
      rc = module.TryClose();
      operation = "close";
    } else {
      module.TryClose();
    }
    headerOnDisk = true;
  }
  if (rc != 0) {
    if (headerOnDisk) BlankOnce(moduleName);
    module.Fail(rc, operation);
  }
}

}  // namespace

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
  // From the restore to the blanking the file is ours alone: another run in
  // the same folder would otherwise blank it under our load, or load it
  // blank under ours.
  host::FileLock lock;
  if (lock.Acquire(moduleName, host::TheHost().ModuleLockWaitMs()) == host::FileLock::Result::TimedOut)
    ModuleLocked(moduleName);
  WriteHeader(moduleName, headerBuffer.get(), false);
  headerBuffer.reset();
  try {
    if (resetClock) ClockReset();
    PlayModule(moduleName, 8000);
  } catch (...) {
    BlankOnce(moduleName);
    throw;
  }
  // Blank again whether or not the module loaded: the file on disk never
  // keeps its header beyond this point.
  WriteHeader(moduleName, kZeros, true);
}
