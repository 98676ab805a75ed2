// Runs the start of the show (start-up checks, intro, title words, into the
// dot field) on a mutated data file, with music on so the module headers are
// restored and loaded too. The input is brought to the data file's size so
// the start-up checks let it through.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "host/virtual_host.h"
#include "resources/layout.h"

namespace {

std::filesystem::path WorkDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = "/tmp/fuzz-show-" + std::to_string(::getpid());
    std::filesystem::create_directories(d);
    const char* data = std::getenv("PREVIEW_FUZZ_DATA");
    for (const char* n : {"preview1.sfx", "preview2.sfx", "preview3.sfx"}) {
      if (data) {
        std::filesystem::copy_file(std::filesystem::path(data) / n, d / n,
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path dir = WorkDir();
  std::vector<uint8_t> gfx(data, data + std::min<size_t>(size, layout::kGfxSize));
  gfx.resize(layout::kGfxSize, 0);
  {
    std::ofstream f(dir / "preview.gfx", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(gfx.data()), static_cast<std::streamsize>(gfx.size()));
  }
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  host::VirtualHostOptions o;
  o.answer = "y";
  o.consoleToStdout = false;
  o.until = 45ull * host::kNsPerSecond;
  host::VirtualHost vh(o);
  host::SetHost(&vh);
  (void)RunProgram();
  std::filesystem::current_path(old);
  return 0;
}
