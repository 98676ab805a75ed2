// Files the way DOS hands them out: find by name, open an existing file for
// reading and writing (never create, never truncate), read, write, seek, size
// and close, each answering with a DOS error code (0 when it worked).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/exit_codes.h"

namespace host::dos {

inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = exit_code::kFileNotFound;
inline constexpr int kPathNotFound = exit_code::kPathNotFound;
inline constexpr int kAccessDenied = exit_code::kAccessDenied;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNoMoreFiles = exit_code::kNoMoreFiles;
inline constexpr int kWriteFault = exit_code::kWriteFault;
inline constexpr int kReadFault = exit_code::kReadFault;

// Find-first with the archive attribute mask: plain files only, so a directory
// of that name is not found (18); a missing folder in the name gives 3.
int FindFile(const std::string& name);

// The demo reads its files a record of 1 to 3 bytes at a time; a read of the
// operating system for each would cost far more than the bytes. Reads are
// served from a buffer filled ahead, as DOS's own sector buffers did. A write
// through any handle of this program drops what every handle on that file
// has read ahead, so reads always see the writes; a change made by another
// program shows from the next buffer filled (each open starts afresh).
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // A file without any write bit is refused (5) even for root, as the DOS
  // read-only attribute would be.
  int Open(const std::string& name);
  int Read(void* buffer, size_t count, size_t& got);
  int Write(const void* buffer, size_t count, size_t& put);
  int Seek(int64_t position);
  int Size(int64_t& size);
  int Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  static constexpr size_t kBufferSize = 16384;

  int ReadThrough(uint8_t* p, size_t count, size_t& got);
  // Moves the descriptor back to the first byte not yet handed out and
  // forgets the rest, so the next read or write acts where the demo is.
  int DropReadAhead();

  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::vector<uint8_t> buffer_;  // made at the first small read
  size_t next_ = 0;              // buffer_[next_, end_) is read ahead, not yet handed out
  size_t end_ = 0;
  bool stale_ = false;        // another handle wrote this file since the read-ahead
  File* nextOpen_ = nullptr;  // every open File, to drop read-ahead on a write
};

}  // namespace host::dos
