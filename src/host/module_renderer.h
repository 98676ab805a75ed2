// What turns a module file into samples for a host that asks for them in its
// own time (the virtual host renders in step with emulated time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {

class ModuleRenderer {
 public:
  virtual ~ModuleRenderer() = default;

  // Reads the whole file before returning (the caller may blank it right
  // after), then plays the order list once, mono at rate Hz.
  // 0 when playing; otherwise a load-failure code and the renderer is silent.
  virtual int Start(const std::string& path, unsigned rate) = 0;
  // Each channel's volume scaled by v / 256; kept across Start.
  virtual void SetVolumes(const uint8_t volumes[4]) = 0;
  virtual void Stop() = 0;
  // Fills out with mono samples; silence when stopped or past the song's end.
  virtual size_t Render(int16_t* out, size_t samples) = 0;

  // Load failures: kLoadFailedBase + the library's error number.
  static constexpr int kLoadFailedBase = 10;
  // A file that cannot be read (libxmp's "system error").
  static constexpr int kUnreadable = kLoadFailedBase + 6;
};

// The renderer this build has: libxmp, on the desktop and in the browser.
std::unique_ptr<ModuleRenderer> MakeModuleRenderer();

}  // namespace host
