// Runs the whole program on the virtual host in the current folder, as
// preview would run it, and keeps what was asked for: frames, soundtrack,
// video. Exits with the program's exit code.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture_options.h"
#include "driver/demo.h"
#include "frame_png_pool.h"
#include "host/exit_codes.h"
#include "host/output_path.h"
#include "host/virtual/virtual_host.h"
#include "output_clash.h"
#include "output_files.h"
#include "preview_version.h"
#include "resources/layout.h"
#include "run_end.h"
#include "stop_signals.h"
#include "video_export.h"
#include "wav_writer.h"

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
    open_ = tty_ && !last;
  }
  // Ends a line left open on a terminal, so that a message goes below it.
  void Break() {
    if (open_) std::fputc('\n', stderr);
    open_ = false;
  }

 private:
  std::chrono::steady_clock::time_point start_;
  bool tty_;
  bool open_ = false;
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

constexpr int kUsageError = host::exit_code::kUsage;

// The latest emulated time the options name: the run lasts at least until
// its last key, or exactly until its end time.
uint64_t NamedLength(const host::VirtualHostOptions& h) {
  if (h.until) return *h.until;
  uint64_t last = 0;
  for (const host::TimedKey& k : h.windowKeys) last = std::max(last, k.at);
  return last;
}
constexpr int kOutputFailedCode = host::exit_code::kCannotWrite;

// One line naming the output and the reason; every temporary is gone by the
// time main returns, and the module files were blanked by the run's own end.
int OutputFailed(const std::string& what) {
  // A stop signal cut the output short: that is the end, not the output.
  if (capture::StopSignal() != 0) return host::exit_code::kSignalBase + capture::StopSignal();
  std::fprintf(stderr, "preview-capture: cannot write %s\n", what.c_str());
  return kOutputFailedCode;
}

}  // namespace

int main(int argc, char** argv) {
  capture::CaptureOptions options;
  std::string error;
  if (!capture::ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "preview-capture: %s\n%s\n", error.c_str(), capture::kUsage);
    return kUsageError;
  }
  if (options.help) {
    std::printf("%s\n\n%s", capture::kUsage, capture::CaptureHelp().c_str());
    return 0;
  }
  if (options.version) {
    std::printf("preview-capture %s\n", PREVIEW_VERSION);
    return 0;
  }
  if (!capture::RunHasAnEnd(options.host)) {
    std::fprintf(stderr,
                 "preview-capture: this run would never end, the credits repeat until Escape (give --key "
                 "SECONDS:esc, an Escape in --answer or --until SECONDS)\n%s\n",
                 capture::kUsage);
    return kUsageError;
  }
  {
    // Nothing is written over the data set the run plays, nor twice.
    std::vector<capture::NamedOutput> outputs;
    if (!options.audioPath.empty()) outputs.push_back({"--audio", options.audioPath});
    if (!options.videoPath.empty()) outputs.push_back({"--video", options.videoPath});
    const std::string clash = capture::OutputClash(
        outputs, {layout::kGfxName, layout::kModule1Name, layout::kModule2Name, layout::kModule3Name});
    if (!clash.empty()) {
      std::fprintf(stderr, "preview-capture: %s\n%s\n", clash.c_str(), capture::kUsage);
      return kUsageError;
    }
  }
  capture::InstallStopSignals();
  std::signal(SIGPIPE, SIG_IGN);  // an encoder that quits shows as a failed write

  if (!options.audioPath.empty()) {
    // A file's sizes are 32-bit: a run that is sure to outgrow them is
    // refused now, not cut short (or its header wrapped) hours from now.
    const auto samples = static_cast<uint64_t>(static_cast<host::Wide>(NamedLength(options.host)) *
                                               options.host.audioRate / host::kNsPerSecond);
    if (samples > capture::kWavMostSamples && !host::IsStreamingOutput(options.audioPath)) {
      std::fprintf(stderr,
                   "preview-capture: --audio %s: this run is longer than a WAV file can hold (%s); end it "
                   "sooner, or give a pipe or a device\n%s\n",
                   options.audioPath.c_str(), capture::WavLimit(options.host.audioRate).c_str(),
                   capture::kUsage);
      return kUsageError;
    }
  }

  // Every output is tried before the show, not after minutes of emulation.
  if (!options.outDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);
    if (ec) return OutputFailed(options.outDir + ": " + ec.message());
    if (!host::CanMakeFilesIn(options.outDir, error)) return OutputFailed(error);
  }
  capture::WavWriter wav;
  if (!options.audioPath.empty()) {
    if (!wav.Open(options.audioPath, options.host.audioRate, error)) return OutputFailed(error);
  }
  std::unique_ptr<capture::VideoExport> video;
  if (!options.videoPath.empty()) {
    video = std::make_unique<capture::VideoExport>();
    if (!video->Open(options.videoPath, options.video, error)) return OutputFailed(error);
  }

  host::VirtualHostOptions& h = options.host;
  std::string failure;  // the output that could not be written, and why
  // The video puts the whole soundtrack beside its pictures at the end; the
  // sound file takes it as it comes.
  h.recordAudio = video != nullptr;
  if (!options.audioPath.empty()) {
    h.onAudio = [&wav, &failure](const int16_t* samples, size_t count) {
      std::string why;
      if (failure.empty() && !wav.Add(samples, count, why)) failure = why;
    };
  }
  h.pendingQuit = [&failure] {
    if (capture::StopSignal() != 0) return host::exit_code::kSignalBase + capture::StopSignal();
    return failure.empty() ? -1 : kOutputFailedCode;
  };
  ProgressLine progress;
  // Declared before the host's callbacks that feed it, so it outlives them.
  std::unique_ptr<capture::FramePngPool> pngs;
  if (!options.frames.empty())
    pngs = std::make_unique<capture::FramePngPool>(capture::FramePngPool::DefaultThreads());
  if (!options.frames.empty() || video) {
    const std::vector<capture::FrameRange> wanted = options.frames;
    const std::string dir = options.outDir;
    capture::VideoExport* v = video.get();
    capture::FramePngPool* pool = pngs.get();
    h.wantFrame = [wanted, v](uint64_t n) { return v || capture::FrameWanted(wanted, n); };
    h.onFrame = [wanted, dir, v, pool, &failure, &progress, next = uint64_t{0}](
                    uint64_t n, const host::IndexedFrame& frame) mutable {
      // Once an output has failed or a stop has come the run is ending (its
      // last frames are nobody's); and a frame once written stays as it was.
      if (!failure.empty() || capture::StopSignal() != 0 || n < next) return;
      next = n + 1;
      if (capture::FrameWanted(wanted, n)) {
        // A frame that could not be written ends the run at the next one.
        failure = pool->Failure();
        if (!failure.empty()) throw host::QuitRequest{kOutputFailedCode};
        pool->Add(n, capture::FramePath(dir, n), frame);
      }
      if (v) {
        if (!v->AddFrame(n, frame)) {
          if (capture::StopSignal() != 0)
            throw host::QuitRequest{host::exit_code::kSignalBase + capture::StopSignal()};
          failure = v->EncoderFailure();
          throw host::QuitRequest{kOutputFailedCode};
        }
        progress.Frame(v->Frames());
      }
    };
  }
  if (h.textScreen && !options.frames.empty()) {
    const std::vector<capture::FrameRange> wanted = options.frames;
    const std::string dir = options.outDir;
    h.onTextScreen = [wanted, dir, &failure](uint64_t n, const host::TextScreen& screen) {
      if (!failure.empty() || !capture::FrameWanted(wanted, n)) return;
      std::string why;
      if (!capture::WritePng(capture::FramePath(dir, n), TextScreenRgb(screen).data(), host::kTextPixelWidth,
                             host::kTextPixelHeight, why)) {
        failure = why;
        throw host::QuitRequest{kOutputFailedCode};
      }
    };
  }
  host::VirtualHost vhost(options.host);
  host::SetHost(&vhost);
  const int rc = RunProgram();
  host::SetHost(nullptr);
  if (capture::StopSignal() != 0) return host::exit_code::kSignalBase + capture::StopSignal();
  if (pngs && failure.empty()) failure = pngs->Finish();
  if (capture::StopSignal() != 0) return host::exit_code::kSignalBase + capture::StopSignal();
  if (!failure.empty()) {
    progress.Break();
    return OutputFailed(failure);
  }
  if (h.textScreen && !options.outDir.empty()) {
    // The console as the run left it: what a window without a terminal keeps
    // showing until a key is pressed.
    if (!capture::WritePng(options.outDir + "/console.png", TextScreenRgb(vhost.Screen()).data(),
                           host::kTextPixelWidth, host::kTextPixelHeight, error)) {
      return OutputFailed(error);
    }
  }
  if (!options.audioPath.empty() && !wav.Finish(error)) return OutputFailed(error);
  if (video) {
    progress.Print(video->Frames(), true);
    if (!video->Finish(vhost.Soundtrack(), options.host.audioRate, error)) return OutputFailed(error);
  }
  if (capture::StopSignal() != 0) return host::exit_code::kSignalBase + capture::StopSignal();
  return rc;
}
