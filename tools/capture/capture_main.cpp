// Runs the whole program on the virtual host in the current folder, as
// preview would run it, and keeps what was asked for: frames, soundtrack,
// video. Exits with the program's exit code.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture_options.h"
#include "driver/demo.h"
#include "host/virtual_host.h"
#include "output_files.h"

int main(int argc, char** argv) {
  capture::CaptureOptions options;
  std::string error;
  if (!capture::ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "preview-capture: %s\n%s\n", error.c_str(), capture::kUsage);
    return 2;
  }
  if (!options.outDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);
    if (ec) {
      std::fprintf(stderr, "preview-capture: cannot make %s: %s\n", options.outDir.c_str(),
                   ec.message().c_str());
      return 1;
    }
  }
  host::VirtualHostOptions& h = options.host;
  h.recordAudio = !options.audioPath.empty();
  bool writeFailed = false;
  if (!options.frames.empty()) {
    const std::vector<capture::FrameRange> wanted = options.frames;
    const std::string dir = options.outDir;
    h.wantFrame = [wanted](uint64_t n) { return capture::FrameWanted(wanted, n); };
    h.onFrame = [dir, &writeFailed](uint64_t n, const host::IndexedFrame& frame) {
      static uint8_t rgb[320 * 200 * 3];
      host::FrameToRgb(frame, rgb);
      const std::string path = capture::FramePath(dir, n);
      if (!capture::WritePng(path, rgb, 320, 200)) {
        std::fprintf(stderr, "preview-capture: cannot write %s\n", path.c_str());
        writeFailed = true;
        throw host::QuitRequest{1};  // ends the run as a closed window would
      }
    };
  }
  host::VirtualHost vhost(options.host);
  host::SetHost(&vhost);
  const int rc = RunProgram();
  if (writeFailed) return 1;
  if (!options.audioPath.empty() &&
      !capture::WriteWav(options.audioPath, vhost.Soundtrack(), options.host.audioRate)) {
    std::fprintf(stderr, "preview-capture: cannot write %s\n", options.audioPath.c_str());
    return 1;
  }
  return rc;
}
