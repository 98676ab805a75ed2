/*
 * Writes a file under a hidden temporary name beside its target and renames it into place, so a
 * reader finds either the old content or the complete new one. Open makes the temporary, bytes go
 * in through the descriptor or the stdio stream over it, and Commit runs Close and then Rename,
 * which refuses while the descriptor is still open. A failed close or rename, like the destructor,
 * goes through Discard, which removes the temporary. Messages are built from errno, so Close and
 * Rename save it before cleanup can change it.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace capture {

namespace {

std::atomic<unsigned> gSerial{0};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The ending a format would be picked by: ".png" of "frame-000001.png".
std::string EndingOf(const std::string& base) {
  const size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
}

// The new name is an entry in the folder, which syncing the file alone need not put on disk.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
  ::close(fd);
  return ok;
}

}  // namespace

std::string ErrnoReason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

AtomicFile::~AtomicFile() {
  Discard();
}

bool AtomicFile::Open(const std::string& path, std::string& error) {
  Discard();
  const std::string base = BaseOf(path);
  if (base.empty() || base == "." || base == "..") {
    errno = EISDIR;
    error = ErrnoReason(path);
    return false;
  }
  const std::string folder = FolderOf(path);
  // Hidden, so that nothing looking for the finished files sees it; the
  // permissions of a plain new file (the umask applies).
  for (int attempt = 0; attempt < 100; ++attempt) {
    // With process 12 and serial 0, "out/a.png" is written as "out/.a.png.tmp12-0.png"; staying in
    // the target's folder keeps the rename within one file system.
    const std::string temp = folder + "/." + base + ".tmp" + std::to_string(::getpid()) + "-" +
                             std::to_string(gSerial.fetch_add(1)) + EndingOf(base);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      path_ = path;
      temp_ = temp;
      fd_ = fd;
      return true;
    }
    // A taken name is worth another try with the next serial; another error would just repeat.
    if (errno != EEXIST) break;
  }
  error = ErrnoReason(path);
  return false;
}

std::FILE* AtomicFile::Stream() {
  // Once fdopen succeeds the stream owns the descriptor, so Close and Discard call fclose or
  // close, never both.
  if (!stream_ && fd_ >= 0) stream_ = ::fdopen(fd_, "wb");
  return stream_;
}

bool AtomicFile::Commit(bool sync, std::string& error) {
  return Close(sync, error) && Rename(sync, error);
}

bool AtomicFile::Close(bool sync, std::string& error) {
  if (fd_ < 0) {
    errno = EBADF;
    error = ErrnoReason(path_);
    return false;
  }
  bool ok = true;
  int saved = 0;
  // Flushed before the fsync below, which cannot see bytes still in the stdio buffer. ferror also
  // catches an earlier failed write.
  if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_))) {
    ok = false;
    saved = errno != 0 ? errno : EIO;
  }
  if (ok && sync && ::fsync(fd_) != 0) {
    ok = false;
    saved = errno;
  }
  const int rc = stream_ ? std::fclose(stream_) : ::close(fd_);
  stream_ = nullptr;
  fd_ = -1;
  if (ok && rc != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    Discard();
    errno = saved;
    error = ErrnoReason(path_);
  }
  return ok;
}

bool AtomicFile::Rename(bool sync, std::string& error) {
  if (fd_ >= 0 || temp_.empty()) {
    errno = EBADF;
    error = ErrnoReason(path_);
    return false;
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int saved = errno;
    Discard();
    errno = saved;
    error = ErrnoReason(path_);
    return false;
  }
  // Cleared so that Discard has nothing left to unlink; if the folder sync then fails, the result
  // is false but the new file stays.
  temp_.clear();
  if (sync && !SyncFolder(FolderOf(path_))) {
    error = ErrnoReason(path_);
    return false;
  }
  return true;
}

void AtomicFile::Discard() {
  if (stream_) {
    std::fclose(stream_);
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  stream_ = nullptr;
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool WriteBytes(AtomicFile& file, const void* bytes, size_t size, std::string& error) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(file.Descriptor(), p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so a reason is supplied and the loop ends instead of
      // spinning.
      if (n == 0) errno = ENOSPC;
      error = ErrnoReason(file.Path());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteWholeFile(const std::string& path, const void* bytes, size_t size, bool sync, std::string& error) {
  AtomicFile file;
  return file.Open(path, error) && WriteBytes(file, bytes, size, error) && file.Commit(sync, error);
}

bool CanWriteInto(const std::string& folder, std::string& error) {
  AtomicFile probe;
  if (probe.Open(folder + "/probe", error)) return true;
  error = ErrnoReason(folder);
  return false;
}

bool CanWriteFile(const std::string& path, std::string& error) {
  struct stat st;
  // Checked here because the probe only makes a temporary beside path and would not notice that
  // path is a folder.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    error = ErrnoReason(path);
    return false;
  }
  AtomicFile probe;
  return probe.Open(path, error);
}

}  // namespace capture
