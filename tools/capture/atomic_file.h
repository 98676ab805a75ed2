// A file that appears under its name only once it is complete: it is written
// to a temporary in the same folder and renamed over the name at the end.
// Until then the name keeps whatever it held before, and a run that ends
// early (an error, a signal) leaves no half-written file behind.
#pragma once

#include <cstdio>
#include <string>

namespace capture {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // removes the temporary unless committed

  // Creates the temporary beside path. Its name keeps the ending of path, so
  // a program that picks a format by the ending (ffmpeg) can write it too.
  // False with "path: reason".
  bool Open(const std::string& path, std::string& error);

  const std::string& Path() const { return path_; }
  const std::string& TemporaryPath() const { return temp_; }
  int Descriptor() const { return fd_; }
  // The temporary as a stdio stream (made on first use); null when not open.
  std::FILE* Stream();

  // Flushes and closes the temporary (sync: waits until it is on the disk),
  // then renames it over the name. False with "path: reason"; the temporary
  // is gone either way and the name is as it was.
  bool Commit(bool sync, std::string& error);
  // The same in two steps, for several files that must change together:
  // every Close first, then every Rename. A failed step drops the temporary.
  bool Close(bool sync, std::string& error);
  bool Rename(bool sync, std::string& error);
  // Drops the temporary, leaving the name as it was.
  void Discard();

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
};

// "path: reason" for the current errno.
std::string ErrnoReason(const std::string& path);

// Writes all of bytes into the temporary; false with "path: reason".
bool WriteBytes(AtomicFile& file, const void* bytes, size_t size, std::string& error);

// Writes bytes as the whole of path through an AtomicFile.
bool WriteWholeFile(const std::string& path, const void* bytes, size_t size, bool sync, std::string& error);

// Whether a file can be made in the folder that would hold path (by making
// and removing a temporary there) and path itself is not a folder. False
// with "path: reason".
bool CanWriteFile(const std::string& path, std::string& error);
// The same for files in a folder: false with "folder: reason".
bool CanWriteInto(const std::string& folder, std::string& error);

}  // namespace capture
