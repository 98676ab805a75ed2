#include "video_export.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/output_path.h"
#include "output_files.h"
#include "stop_signals.h"

extern char** environ;

namespace capture {

namespace {

using host::BaseOf;
using host::FolderOf;

// The ending a format would be picked by: ".mp4" of "show.mp4".
std::string EndingOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
}

std::string MuxerOf(const std::string& format) {
  if (format == "mkv") return "matroska";
  return format;  // mp4, mov
}

// How long an encoder has to heed a stop before it is killed, and how often
// a wait for it looks for a stop.
constexpr auto kEncoderGrace = std::chrono::milliseconds(500);
constexpr int kStopLookMs = 100;
// Threads of the encoder for a picture larger than 1920x1080, each coding a
// slice of the same frame.
constexpr int kLargePictureThreads = 8;

std::string TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

// Options of the container: an MP4 or MOV file gets its index at the front
// (it plays while it downloads); written in place it is fragmented, as a
// stream with no end to come back to must be.
std::vector<std::string> ContainerArgs(const std::string& muxer, bool streaming) {
  std::vector<std::string> args;
  if (!muxer.empty()) args = {"-f", muxer};
  if (muxer == "mp4" || muxer == "mov") {
    args.push_back("-movflags");
    args.push_back(streaming ? "frag_keyframe+empty_moov" : "+faststart");
  }
  return args;
}

// How the picture is coded: H.264 keeps all of its colour (4:4:4, so a
// single VGA pixel is not smeared into its neighbours), BT.709 as players
// expect of an HD picture, and a quality at which the block edges stay sharp.
const std::vector<std::string> kPictureCodec = {
    "-vf",
    "scale=out_color_matrix=bt709:out_range=tv,format=yuv444p",
    "-c:v",
    "libx264",
    "-preset",
    "veryfast",
    "-crf",
    "14",
    "-colorspace",
    "bt709",
    "-color_primaries",
    "bt709",
    "-color_trc",
    "bt709",
};

// x264 keeps a frame per thread and per frame of look-ahead, and makes a
// thread and a half per core: at 7680x4320 (a hundred megabytes a frame in
// 4:4:4) that came to 17 GB on 15 cores. Above 1920x1080 the threads share
// one frame by slices instead, and nothing is looked ahead, so that the
// largest picture needs under 4 GB (measured: docs/capture-tool.md).
std::vector<std::string> EncoderMemoryBounds(int width, int height) {
  if (static_cast<long>(width) * height <= 1920L * 1080L) return {};
  return {"-threads",        std::to_string(kLargePictureThreads), "-rc-lookahead", "0", "-x264-params",
          "sliced-threads=1"};
}

// A temporary as ffmpeg is to open it: through this process's descriptor of
// it, which stays the same file whatever is renamed or planted under its
// name, or its folder, during the run.
std::string OpenedPath(const host::OutputFile& file) {
  return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(file.Descriptor());
}

std::vector<char*> ArgvOf(const std::vector<std::string>& args) {
  std::vector<char*> v;
  for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// Starts argv with its standard input on stdinFd and its messages into
// stderrFd, its standard output on stdoutFd (-1: this program's own).
pid_t Spawn(const std::vector<std::string>& args, int stdinFd, int stderrFd, int stdoutFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
  // The encoder should die of a broken pipe as usual, whatever this tool ignores.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  std::vector<char*> argv = ArgvOf(args);
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

// A stop signal ends the child too (one sent to this process alone would
// leave the encoder running), and soon: an encoder blocked on a reader that
// stalls does not heed the polite request, so it is killed half a second
// later. The child is ours and not yet waited for, so its number cannot be
// another process's.
int WaitFor(pid_t pid) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  int result = -1;
  bool stopped = false;
  auto killAt = std::chrono::steady_clock::time_point::max();
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (!stopped) result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (StopSignal() != 0) {
      if (!stopped) {
        ::kill(pid, SIGTERM);
        stopped = true;
        killAt = std::chrono::steady_clock::now() + kEncoderGrace;
      } else if (std::chrono::steady_clock::now() >= killAt) {
        ::kill(pid, SIGKILL);
      }
    }
    // Woken by the child's end, a signal, or now and then for a stop that
    // came just before the wait.
    pollfd p{pidfd, POLLIN, 0};
    ::poll(&p, pidfd >= 0 ? 1 : 0, kStopLookMs);
  }
  if (pidfd >= 0) ::close(pidfd);
  return result;
}

// The last line ffmpeg wrote, as the reason of a failure.
std::string LastLine(std::FILE* log) {
  if (!log) return {};
  std::fflush(log);
  std::rewind(log);
  std::string line, last;
  char buf[512];
  while (std::fgets(buf, sizeof buf, log)) {
    line += buf;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      if (!line.empty()) last = line;
      line.clear();
    }
  }
  if (!line.empty()) last = line;
  return last;
}

}  // namespace

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    std::string dir = dirs.substr(start, colon - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return {};
}

int RunProgramAndWait(const std::vector<std::string>& args, bool quiet) {
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int err = quiet ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  const pid_t pid = in < 0 ? -1 : Spawn(args, in, err);
  if (in >= 0) ::close(in);
  if (err >= 0) ::close(err);
  return pid < 0 ? -1 : WaitFor(pid);
}

std::string VideoContainer(const std::string& path, const VideoSettings& settings, bool streaming) {
  if (!settings.format.empty()) return MuxerOf(settings.format);
  const std::string ending = EndingOf(path);
  if (streaming || ending.empty()) return "matroska";
  if (ending == ".mp4" || ending == ".m4v") return "mp4";
  if (ending == ".mkv") return "matroska";
  if (ending == ".mov") return "mov";
  return {};
}

void VideoPicture::Fit(int width, int height) {
  area_ = FitPicture(width, height);
  width_ = width;
  scaler_.Fit(area_.width, area_.height);
  for (auto& canvas : canvas_) canvas.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  current_ = 0;
  drawn_.reset();
}

void VideoPicture::Draw(const host::IndexedFrame& frame) {
  if (drawn_ && drawn_->text == frame.text && std::memcmp(drawn_->dac, frame.dac, sizeof frame.dac) == 0 &&
      std::memcmp(drawn_->pixels, frame.pixels, sizeof frame.pixels) == 0) {
    return;
  }
  if (!drawn_) drawn_ = std::make_unique<host::IndexedFrame>();
  *drawn_ = frame;
  current_ ^= 1;
  uint32_t level[256];
  for (int i = 0; i < 256; ++i) {
    auto c = [&](int k) { return frame.text ? 0u : uint32_t{host::DacLevel(frame.dac[3 * i + k])}; };
    level[i] = c(0) << 16 | c(1) << 8 | c(2);
  }
  for (size_t p = 0; p < source_.size(); ++p) source_[p] = level[frame.text ? 0 : frame.pixels[p]];
  const auto pitch = static_cast<size_t>(width_);
  uint32_t* canvas = canvas_[current_].data();
  scaler_.Scale(source_.data(), canvas + static_cast<size_t>(area_.top) * pitch + area_.left, pitch);
}

std::vector<std::string> PictureEncoderArgs(const VideoSettings& settings, const std::string& output) {
  // 0x00RRGGBB words as they lie in memory.
  const char* pixels = std::endian::native == std::endian::little ? "bgr0" : "0rgb";
  std::vector<std::string> args = {"ffmpeg",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-nostdin",
                                   "-y",
                                   "-f",
                                   "rawvideo",
                                   "-pixel_format",
                                   pixels,
                                   "-video_size",
                                   std::to_string(settings.width) + "x" + std::to_string(settings.height),
                                   "-framerate",
                                   settings.rate == 60 ? "60" : kVideoFrameRate,
                                   "-i",
                                   "-"};
  args.insert(args.end(), kPictureCodec.begin(), kPictureCodec.end());
  const std::vector<std::string> bounds = EncoderMemoryBounds(settings.width, settings.height);
  args.insert(args.end(), bounds.begin(), bounds.end());
  args.push_back("-f");
  args.push_back("matroska");
  args.push_back(output);
  return args;
}

VideoExport::~VideoExport() {
  // Gone before Finish: the run was cut short, and the pictures are not wanted.
  if (encoder_ >= 0) ::kill(encoder_, SIGTERM);
  CloseEncoder();
  if (log_) std::fclose(log_);
  picture_.Abort();
  sound_.Abort();
  if (!scratch_.empty()) {
    ::unlink((scratch_ + "/" + kTrialName).c_str());
    ::rmdir(scratch_.c_str());
  }
}

// Where the bytes go: the shared output unit decides (a file is made as a
// temporary and renamed at the end; a device, a pipe or a socket is opened in
// place, a pipe waiting for its reader).
bool VideoExport::OpenTarget(const std::string& path, std::string& error) {
  return host::CanWriteOutput(path, error) && output_.Open(path, error);
}

bool VideoExport::Open(const std::string& path, const VideoSettings& settings, std::string& error) {
  path_ = path;
  settings_ = settings;
  if (FindOnPath("ffmpeg").empty()) {
    error = path + ": needs ffmpeg, which is not installed (Debian: apt-get install ffmpeg)";
    return false;
  }
  if (!OpenTarget(path, error)) return false;
  const bool streaming = output_.Streaming();
  container_ = VideoContainer(path, settings, streaming);
  // Beside the file, so that the space is where the video will be; a device
  // has no folder of its own to spare: then in a folder of this run's own in
  // the temporary folder, where no one else's name or link can be in the way.
  std::string near = FolderOf(output_.TemporaryPath());
  std::string hint = BaseOf(path);
  if (streaming) {
    std::string pattern = TemporaryFolder() + "/preview-capture-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      error = host::ErrnoReason(pattern);
      return false;
    }
    scratch_ = near = pattern;
    hint = "video";
  }
  if (!picture_.OpenScratch(near, hint + ".picture.mkv", error) ||
      !sound_.OpenScratch(near, hint + ".sound.wav", error)) {
    return false;
  }
  // A tenth of a second of nothing in the codecs and container of the real
  // thing: an ending ffmpeg knows no format for, or a format that cannot
  // hold them, fails here, not after the whole show.
  std::vector<std::string> trial = {"ffmpeg",    "-hide_banner",
                                    "-loglevel", "error",
                                    "-nostdin",  "-y",
                                    "-f",        "lavfi",
                                    "-i",        "color=s=64x40:r=10:d=0.1",
                                    "-f",        "lavfi",
                                    "-i",        "anullsrc=r=48000:cl=mono",
                                    "-t",        "0.1"};
  trial.insert(trial.end(), kPictureCodec.begin(), kPictureCodec.end());
  trial.insert(trial.end(), {"-c:a", "aac"});
  const std::vector<std::string> container = ContainerArgs(container_, streaming);
  trial.insert(trial.end(), container.begin(), container.end());
  // Written in place, the trial goes to a file of its own.
  trial.push_back(streaming ? scratch_ + "/" + kTrialName : output_.TemporaryPath());
  const int status = RunProgramAndWait(trial, true);
  if (streaming) ::unlink(trial.back().c_str());
  if (status != 0) {
    error = path + ": ffmpeg cannot make a video of this kind (try --video-format mp4 or mkv)";
    return false;
  }

  image_.Fit(settings.width, settings.height);
  log_ = std::tmpfile();
  const std::vector<std::string> args = PictureEncoderArgs(settings, OpenedPath(picture_));
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = host::ErrnoReason(path);
    return false;
  }
  // Fewer, larger writes: a frame is megabytes. The system may allow less.
  ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  encoder_ = Spawn(args, fds[0], log_ ? fileno(log_) : -1);
  ::close(fds[0]);
  if (encoder_ < 0) {
    ::close(fds[1]);
    error = path + ": cannot start ffmpeg";
    return false;
  }
  pipe_ = fds[1];
  ::fcntl(pipe_, F_SETFL, ::fcntl(pipe_, F_GETFL) | O_NONBLOCK);
  return true;
}

bool VideoExport::WritePicture() {
  const uint8_t* bytes = image_.Bytes();
  const size_t size = image_.Size();
  size_t done = 0;
  while (done < size) {
    // The pages go into the pipe as they are, not copied: a frame is
    // megabytes, and copying it was most of this tool's share of a video.
    // The pipe holds far less than a frame, so once this one is all in, the
    // frame before it has been read, and its canvas may be drawn again.
    iovec part{const_cast<uint8_t*>(bytes + done), size - done};
    // The pipe never blocks: a stalled encoder is waited on in a poll, which
    // a stop signal ends.
    ssize_t n = spliceable_ ? ::vmsplice(pipe_, &part, 1, SPLICE_F_NONBLOCK) : -1;
    if (n < 0 && spliceable_ && errno != EINTR && errno != EPIPE && errno != EAGAIN) spliceable_ = false;
    if (n < 0 && !spliceable_) n = ::write(pipe_, bytes + done, size - done);
    if (n < 0 && errno == EAGAIN && host::WaitWritable(pipe_)) continue;
    if (n < 0 && errno == EINTR && StopSignal() == 0) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  ++written_;
  return true;
}

bool VideoExport::AddFrame(uint64_t n, const host::IndexedFrame& frame) {
  if (pipe_ < 0) return false;
  frames_ = n + 1;
  // At 60 per second, video frame k is what a display refreshed at k / 60 s
  // shows: the newest frame whose scan-out had begun by then. Some frames of
  // the show are never seen, some are seen twice.
  auto shownAt = [](uint64_t k) { return host::FrameAt(k * host::kNsPerSecond / 60); };
  if (settings_.rate == 60 && shownAt(written_) > n) return true;
  image_.Draw(frame);
  do {
    if (!WritePicture()) return false;
  } while (settings_.rate == 60 && shownAt(written_) <= n);
  return true;
}

std::string VideoExport::EncoderFailure() const {
  const std::string reason = LastLine(log_);
  return Path() + ": " + (reason.empty() ? "ffmpeg stopped taking frames" : "ffmpeg: " + reason);
}

bool VideoExport::CloseEncoder() {
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
  if (encoder_ < 0) return false;
  const int status = WaitFor(encoder_);
  encoder_ = -1;
  return status == 0;
}

bool VideoExport::Finish(const std::vector<int16_t>& audio, unsigned rate, std::string& error) {
  if (!CloseEncoder()) {
    error = EncoderFailure();
    return false;
  }
  const std::vector<uint8_t> wav = WavFileBytes(audio, rate);
  if (!sound_.Write(wav.data(), wav.size(), error)) return false;
  if (log_) {
    std::fflush(log_);
    if (::ftruncate(fileno(log_), 0) != 0) std::rewind(log_);
    std::rewind(log_);
  }
  const bool streaming = output_.Streaming();
  std::vector<std::string> mux = {"ffmpeg",    "-hide_banner",
                                  "-loglevel", "error",
                                  "-nostdin",  "-y",
                                  "-i",        OpenedPath(picture_),
                                  "-i",        OpenedPath(sound_),
                                  "-c:v",      "copy",
                                  "-c:a",      "aac",
                                  "-b:a",      "128k",
                                  "-ar",       "48000"};
  const std::vector<std::string> container = ContainerArgs(container_, streaming);
  mux.insert(mux.end(), container.begin(), container.end());
  // By the file this run holds open, so that a folder renamed meanwhile
  // still gets its video; by its name when ffmpeg is to pick the format by it.
  mux.push_back(streaming ? "pipe:1" : container_.empty() ? output_.TemporaryPath() : OpenedPath(output_));
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid =
      in < 0 ? -1 : Spawn(mux, in, log_ ? fileno(log_) : -1, streaming ? output_.HandedDescriptor() : -1);
  if (in >= 0) ::close(in);
  if (pid < 0 || WaitFor(pid) != 0) {
    const std::string reason = LastLine(log_);
    error = Path() + ": " +
            (reason.empty() ? "ffmpeg failed to put pictures and sound together" : "ffmpeg: " + reason);
    return false;
  }
  picture_.Abort();
  sound_.Abort();
  return output_.Commit(true, error);
}

}  // namespace capture
