/*
 * Turns POSIX file calls into DOS error codes, with a read-ahead buffer that can leave the
 * descriptor further on than the caller has read. Small reads are served from that buffer; a write
 * first moves the descriptor back to the caller's place. Open files form one linked list, through
 * which a write marks the others on the same device and inode, and these drop their unread bytes
 * at their own next read or write. Without a successful Open, the other operations answer 6.
 */
#include "host/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace host::dos {

namespace {

// Whether the folder part of a name exists, to tell "no file" from "no path".
bool FolderExists(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return true;
  const std::string folder = slash == 0 ? "/" : name.substr(0, slash);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// For "data/x.bin" the answer is missingFile when data is a folder, else 3; a name without a slash
// always gives missingFile.
int MissingCode(const std::string& name, int missingFile) {
  return FolderExists(name) ? missingFile : kPathNotFound;
}

// Guards the list head and the nextOpen_ links.
std::mutex gOpenMutex;
File* gFirstOpen = nullptr;

}  // namespace

int FindFile(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? MissingCode(name, kNoMoreFiles) : kNoMoreFiles;
  }
  return S_ISREG(st.st_mode) ? kOk : kNoMoreFiles;
}

File::~File() {
  if (fd_ >= 0) Close();
}

int File::Open(const std::string& name) {
  if (fd_ >= 0) Close();
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? MissingCode(name, kFileNotFound) : kAccessDenied;
  }
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return kAccessDenied;
  const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return MissingCode(name, kFileNotFound);
    if (errno == ENOTDIR) return kPathNotFound;
    return kAccessDenied;
  }
  // The file opened, not the one looked at before: it may have been replaced
  // in between.
  if (::fstat(fd, &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  fd_ = fd;
  next_ = end_ = 0;
  stale_ = false;
  const std::lock_guard<std::mutex> lock(gOpenMutex);
  nextOpen_ = gFirstOpen;
  gFirstOpen = this;
  return kOk;
}

int File::DropReadAhead() {
  const size_t unread = end_ - next_;
  next_ = end_ = 0;
  stale_ = false;
  if (unread == 0) return kOk;
  // After a fill of 16384 bytes with 3 handed out, this steps back 16381, to offset 3.
  return ::lseek(fd_, -static_cast<off_t>(unread), SEEK_CUR) < 0 ? kReadFault : kOk;
}

int File::ReadThrough(uint8_t* p, size_t count, size_t& got) {
  while (got < count) {
    const ssize_t n = ::read(fd_, p + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kReadFault;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return kOk;
}

int File::Read(void* buffer, size_t count, size_t& got) {
  got = 0;
  if (fd_ < 0) return kInvalidHandle;
  if (stale_) {
    const int rc = DropReadAhead();
    if (rc != kOk) return rc;
  }
  auto* p = static_cast<uint8_t*>(buffer);
  while (got < count) {
    if (next_ == end_) {
      // What the buffer could not hold goes straight to the caller.
      if (count - got >= kBufferSize) return ReadThrough(p, count, got);
      if (buffer_.empty()) buffer_.resize(kBufferSize);
      next_ = end_ = 0;
      ssize_t n;
      do {
        n = ::read(fd_, buffer_.data(), kBufferSize);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return kReadFault;
      // End of file is no error: the result is 0 and got stays below count, so callers must
      // compare the two.
      if (n == 0) break;
      end_ = static_cast<size_t>(n);
    }
    const size_t take = std::min(end_ - next_, count - got);
    std::memcpy(p + got, buffer_.data() + next_, take);
    next_ += take;
    got += take;
  }
  return kOk;
}

int File::Write(const void* buffer, size_t count, size_t& put) {
  put = 0;
  if (fd_ < 0) return kInvalidHandle;
  // Without this the bytes would land after the read-ahead, not where the caller stopped reading.
  if (stale_ || next_ != end_) {
    if (DropReadAhead() != kOk) return kWriteFault;
  }
  {
    const std::lock_guard<std::mutex> lock(gOpenMutex);
    for (File* f = gFirstOpen; f != nullptr; f = f->nextOpen_) {
      // Only a mark is left here, since each File has its own descriptor to move back. One with
      // nothing unread needs none: its next read goes to the system anyway.
      if (f != this && f->device_ == device_ && f->inode_ == inode_ && f->next_ != f->end_) f->stale_ = true;
    }
  }
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (put < count) {
    const ssize_t n = ::write(fd_, p + put, count - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kWriteFault;
    }
    if (n == 0) break;
    put += static_cast<size_t>(n);
  }
  return kOk;
}

int File::Seek(int64_t position) {
  if (fd_ < 0) return kInvalidHandle;
  if (position < 0) return kReadFault;
  // The target is absolute, so unread bytes can be forgotten without stepping back over them
  // first.
  next_ = end_ = 0;
  stale_ = false;
  return ::lseek(fd_, position, SEEK_SET) < 0 ? kReadFault : kOk;
}

int File::Size(int64_t& size) {
  if (fd_ < 0) return kInvalidHandle;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return kReadFault;
  size = st.st_size;
  return kOk;
}

int File::Close() {
  if (fd_ < 0) return kInvalidHandle;
  {
    const std::lock_guard<std::mutex> lock(gOpenMutex);
    // Walking the links themselves lets the first entry be removed like any other.
    File** link = &gFirstOpen;
    while (*link != nullptr && *link != this) link = &(*link)->nextOpen_;
    if (*link == this) *link = nextOpen_;
    nextOpen_ = nullptr;
  }
  next_ = end_ = 0;
  stale_ = false;
  const int rc = ::close(fd_);
  // Cleared even when close fails, so the destructor does not close the same number again.
  fd_ = -1;
  return rc == 0 ? kOk : kWriteFault;
}

}  // namespace host::dos
