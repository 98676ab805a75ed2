#include "host/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace host {

FileLock::Result FileLock::Acquire(const std::string& name, uint32_t waitMs, bool create) {
  Release();
  // Non-blocking: a pipe in the file's place must not hold the run up.
  // flock, not fcntl: an fcntl lock would go with the first close of any
  // other descriptor of the file, and the header restore closes several.
  const int fd = create ? ::open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)
                        : ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Result::Unlocked;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return Result::Held;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system without locks: nothing to take turns with.
      ::close(fd);
      return Result::Unlocked;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return Result::TimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // the lock goes with the descriptor
  fd_ = -1;
}

}  // namespace host
