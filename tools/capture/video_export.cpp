#include "video_export.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "output_files.h"
#include "stop_signals.h"

extern char** environ;

namespace capture {

namespace {

constexpr size_t kFrameBytes = 320 * 200 * 3;

std::vector<char*> ArgvOf(const std::vector<std::string>& args) {
  std::vector<char*> v;
  for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// Starts argv with its standard input on stdinFd and its messages into
// stderrFd (-1: this program's own).
pid_t Spawn(const std::vector<std::string>& args, int stdinFd, int stderrFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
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
// leave the encoder running).
int WaitFor(pid_t pid) {
  int status = 0;
  bool stopped = false;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
    if (StopSignal() != 0 && !stopped) {
      ::kill(pid, SIGTERM);
      stopped = true;
    }
  }
  if (stopped) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    const std::string candidate = dir + "/" + program;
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

VideoExport::~VideoExport() {
  // Gone before Finish: the run was cut short, and the pictures are not wanted.
  if (encoder_ >= 0) ::kill(encoder_, SIGTERM);
  CloseEncoder();
  if (log_) std::fclose(log_);
}

bool VideoExport::Open(const std::string& path, std::string& error) {
  if (FindOnPath("ffmpeg").empty()) {
    error = path + ": needs ffmpeg, which is not installed (Debian: apt-get install ffmpeg)";
    return false;
  }
  if (!CanWriteFile(path, error) || !output_.Open(path, error) ||
      !picture_.Open(path + ".picture.mkv", error) || !sound_.Open(path + ".sound.wav", error)) {
    return false;
  }
  // A second of nothing in the codecs of the real thing: an ending ffmpeg
  // knows no format for, or a format that cannot hold them, fails here, not
  // after the whole show.
  const int trial = RunProgramAndWait({"ffmpeg",
                                       "-hide_banner",
                                       "-loglevel",
                                       "error",
                                       "-nostdin",
                                       "-y",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "color=s=64x40:r=10:d=0.1",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "anullsrc=r=48000:cl=mono",
                                       "-t",
                                       "0.1",
                                       "-c:v",
                                       "libx264",
                                       "-preset",
                                       "ultrafast",
                                       "-pix_fmt",
                                       "yuv420p",
                                       "-c:a",
                                       "aac",
                                       output_.TemporaryPath()},
                                      true);
  if (trial != 0) {
    error = path + ": ffmpeg cannot make a video file of this kind (try an ending such as .mp4 or .mkv)";
    return false;
  }
  log_ = std::tmpfile();
  // Each pixel becomes a crisp 2x2 block, and the stream says its pixels are
  // 5:6 (taller than wide), so players show the 4:3 picture the VGA showed.
  const std::vector<std::string> args = {"ffmpeg",
                                         "-hide_banner",
                                         "-loglevel",
                                         "error",
                                         "-y",
                                         "-f",
                                         "rawvideo",
                                         "-pixel_format",
                                         "rgb24",
                                         "-video_size",
                                         "320x200",
                                         "-framerate",
                                         kVideoFrameRate,
                                         "-i",
                                         "-",
                                         "-vf",
                                         "scale=640:400:flags=neighbor,setsar=5/6",
                                         "-c:v",
                                         "libx264",
                                         "-preset",
                                         "veryfast",
                                         "-crf",
                                         "18",
                                         "-pix_fmt",
                                         "yuv420p",
                                         picture_.TemporaryPath()};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = ErrnoReason(path);
    return false;
  }
  encoder_ = Spawn(args, fds[0], log_ ? fileno(log_) : -1);
  ::close(fds[0]);
  if (encoder_ < 0) {
    ::close(fds[1]);
    error = path + ": cannot start ffmpeg";
    return false;
  }
  pipe_ = fds[1];
  return true;
}

bool VideoExport::AddFrame(const uint8_t* rgb) {
  if (pipe_ < 0) return false;
  size_t done = 0;
  while (done < kFrameBytes) {
    const ssize_t n = ::write(pipe_, rgb + done, kFrameBytes - done);
    if (n < 0 && errno == EINTR && StopSignal() == 0) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  ++frames_;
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
  size_t done = 0;
  while (done < wav.size()) {
    const ssize_t n = ::write(sound_.Descriptor(), wav.data() + done, wav.size() - done);
    if (n < 0 && errno == EINTR && StopSignal() == 0) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      error = ErrnoReason(Path());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (log_) {
    std::fflush(log_);
    if (::ftruncate(fileno(log_), 0) != 0) std::rewind(log_);
    std::rewind(log_);
  }
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t mux = in < 0 ? -1
                           : Spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
                                    picture_.TemporaryPath(), "-i", sound_.TemporaryPath(), "-c:v", "copy",
                                    "-c:a", "aac", "-b:a", "128k", "-ar", "48000", output_.TemporaryPath()},
                                   in, log_ ? fileno(log_) : -1);
  if (in >= 0) ::close(in);
  if (mux < 0 || WaitFor(mux) != 0) {
    const std::string reason = LastLine(log_);
    error = Path() + ": " +
            (reason.empty() ? "ffmpeg failed to put pictures and sound together" : "ffmpeg: " + reason);
    return false;
  }
  picture_.Discard();
  sound_.Discard();
  return output_.Commit(true, error);
}

}  // namespace capture
