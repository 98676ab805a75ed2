#include "video_export.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "output_files.h"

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

// Starts argv with its stdin reading from a new pipe; the pipe's write end in pipeOut.
pid_t SpawnWithPipe(const std::vector<std::string>& args, int& pipeOut) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = -1;
  std::vector<char*> argv = ArgvOf(args);
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return -1;
  }
  pipeOut = fds[1];
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

int RunProgramAndWait(const std::vector<std::string>& args) {
  pid_t pid = -1;
  std::vector<char*> argv = ArgvOf(args);
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return WaitFor(pid);
}

VideoExport::~VideoExport() {
  CloseEncoder();
  if (!videoTemp_.empty()) std::remove(videoTemp_.c_str());
  if (!audioTemp_.empty()) std::remove(audioTemp_.c_str());
}

bool VideoExport::Open(const std::string& path, std::string& error) {
  if (FindOnPath("ffmpeg").empty()) {
    error = "--video needs ffmpeg, which is not installed (Debian: apt-get install ffmpeg)";
    return false;
  }
  path_ = path;
  videoTemp_ = path + ".picture.mkv";
  audioTemp_ = path + ".sound.wav";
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
                                         videoTemp_};
  encoder_ = SpawnWithPipe(args, pipe_);
  if (encoder_ < 0) {
    error = "cannot start ffmpeg";
    return false;
  }
  return true;
}

bool VideoExport::AddFrame(const uint8_t* rgb) {
  if (pipe_ < 0) return false;
  size_t done = 0;
  while (done < kFrameBytes) {
    const ssize_t n = ::write(pipe_, rgb + done, kFrameBytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  ++frames_;
  return true;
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
    error = "ffmpeg failed to encode the pictures";
    return false;
  }
  if (!WriteWav(audioTemp_, audio, rate)) {
    error = "cannot write " + audioTemp_;
    return false;
  }
  const int status =
      RunProgramAndWait({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", videoTemp_, "-i",
                         audioTemp_, "-c:v", "copy", "-c:a", "aac", "-b:a", "128k", "-ar", "48000", path_});
  if (status != 0) {
    error = "ffmpeg failed to put pictures and sound into " + path_;
    return false;
  }
  return true;
}

}  // namespace capture
