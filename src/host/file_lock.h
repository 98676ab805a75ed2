// An advisory lock on a file, honoured by every run of the program: two runs
// in one folder take turns at a module file while its header is on disk. A
// machine that only ever runs one program at a time may make it a no-op.
#pragma once

#include <cstdint>
#include <string>

namespace host {

class FileLock {
 public:
  enum class Result {
    Held,      // the lock is ours until Release or the end of the object
    Unlocked,  // the file could not be opened: nothing to take turns at (its own use reports why)
    TimedOut,  // another run held it for the whole wait
  };

  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  // Takes the lock, waiting at most waitMs of wall-clock time for another
  // run to give it up. create makes the file when it is not there (never
  // through a link): a lock file of its own for work that has no file yet.
  Result Acquire(const std::string& name, uint32_t waitMs, bool create = false);
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace host
