// Runs the whole program on the virtual host in the current folder, as
// preview would run it, and keeps what was asked for: frames, soundtrack,
// video. Exits with the program's exit code.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture_options.h"
#include "driver/demo.h"
#include "host/virtual/virtual_host.h"
#include "output_files.h"
#include "preview_version.h"
#include "video_export.h"

namespace {

// Frames done, emulated time and the pace against the wall clock (the only
// use of the wall clock: nothing of it reaches the outputs).
class ProgressLine {
 public:
  ProgressLine() : start_(std::chrono::steady_clock::now()), tty_(::isatty(STDERR_FILENO) == 1) {}
  void Frame(uint64_t frames) {
    if (frames % (tty_ ? 35 : 700) == 0) Print(frames, false);
  }
  void Print(uint64_t frames, bool last) {
    const double emulated = static_cast<double>(host::RetraceTime(frames)) / 1e9;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(stderr, "%sframes %llu, emulated %.1f s, %.1fx real time%s", tty_ ? "\r" : "",
                 static_cast<unsigned long long>(frames), emulated, wall > 0 ? emulated / wall : 0.0,
                 tty_ && !last ? "" : "\n");
    std::fflush(stderr);
  }

 private:
  std::chrono::steady_clock::time_point start_;
  bool tty_;
};

// The text screen as 8-bit RGB.
std::vector<uint8_t> TextScreenRgb(const host::TextScreen& screen) {
  std::vector<uint32_t> pixels(host::kTextPixelWidth * host::kTextPixelHeight);
  host::TextScreenRenderRgb(screen, pixels.data(), true);
  std::vector<uint8_t> rgb(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
  }
  return rgb;
}

}  // namespace

int main(int argc, char** argv) {
  capture::CaptureOptions options;
  std::string error;
  if (!capture::ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "preview-capture: %s\n%s\n", error.c_str(), capture::kUsage);
    return 2;
  }
  if (options.help) {
    std::printf("%s\n\n%s", capture::kUsage, capture::CaptureHelp());
    return 0;
  }
  if (options.version) {
    std::printf("preview-capture %s\n", PREVIEW_VERSION);
    return 0;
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
  std::unique_ptr<capture::VideoExport> video;
  if (!options.videoPath.empty()) {
    std::signal(SIGPIPE, SIG_IGN);  // an encoder that quits shows as a failed write
    video = std::make_unique<capture::VideoExport>();
    if (!video->Open(options.videoPath, error)) {
      std::fprintf(stderr, "preview-capture: %s\n", error.c_str());
      return 1;
    }
  }
  host::VirtualHostOptions& h = options.host;
  h.recordAudio = !options.audioPath.empty() || video;
  bool writeFailed = false;
  ProgressLine progress;
  if (!options.frames.empty() || video) {
    const std::vector<capture::FrameRange> wanted = options.frames;
    const std::string dir = options.outDir;
    capture::VideoExport* v = video.get();
    h.wantFrame = [wanted, v](uint64_t n) { return v || capture::FrameWanted(wanted, n); };
    h.onFrame = [wanted, dir, v, &writeFailed, &progress](uint64_t n, const host::IndexedFrame& frame) {
      static uint8_t rgb[320 * 200 * 3];
      host::FrameToRgb(frame, rgb);
      if (capture::FrameWanted(wanted, n)) {
        const std::string path = capture::FramePath(dir, n);
        if (!capture::WritePng(path, rgb, 320, 200)) {
          std::fprintf(stderr, "preview-capture: cannot write %s\n", path.c_str());
          writeFailed = true;
          throw host::QuitRequest{1};  // ends the run as a closed window would
        }
      }
      if (v) {
        if (!v->AddFrame(rgb)) {
          std::fprintf(stderr, "\npreview-capture: ffmpeg stopped taking frames\n");
          writeFailed = true;
          throw host::QuitRequest{1};
        }
        progress.Frame(v->Frames());
      }
    };
  }
  if (h.textScreen && !options.frames.empty()) {
    const std::vector<capture::FrameRange> wanted = options.frames;
    const std::string dir = options.outDir;
    h.onTextScreen = [wanted, dir, &writeFailed](uint64_t n, const host::TextScreen& screen) {
      if (!capture::FrameWanted(wanted, n)) return;
      const std::string path = capture::FramePath(dir, n);
      if (!capture::WritePng(path, TextScreenRgb(screen).data(), host::kTextPixelWidth,
                             host::kTextPixelHeight)) {
        std::fprintf(stderr, "preview-capture: cannot write %s\n", path.c_str());
        writeFailed = true;
        throw host::QuitRequest{1};
      }
    };
  }
  host::VirtualHost vhost(options.host);
  host::SetHost(&vhost);
  const int rc = RunProgram();
  if (writeFailed) return 1;
  if (h.textScreen && !options.outDir.empty()) {
    // The console as the run left it: what a window without a terminal keeps
    // showing until a key is pressed.
    const std::string path = options.outDir + "/console.png";
    if (!capture::WritePng(path, TextScreenRgb(vhost.Screen()).data(), host::kTextPixelWidth,
                           host::kTextPixelHeight)) {
      std::fprintf(stderr, "preview-capture: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  if (!options.audioPath.empty() &&
      !capture::WriteWav(options.audioPath, vhost.Soundtrack(), options.host.audioRate)) {
    std::fprintf(stderr, "preview-capture: cannot write %s\n", options.audioPath.c_str());
    return 1;
  }
  if (video) {
    progress.Print(video->Frames(), true);
    if (!video->Finish(vhost.Soundtrack(), options.host.audioRate, error)) {
      std::fprintf(stderr, "preview-capture: %s\n", error.c_str());
      return 1;
    }
  }
  return rc;
}
