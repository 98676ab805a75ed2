// Files the way DOS hands them out: find by name, open an existing file for
// reading and writing (never create, never truncate), read, write, seek, size
// and close, each answering with a DOS error code (0 when it worked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
  int fd_ = -1;
};

}  // namespace host::dos
