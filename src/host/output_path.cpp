#include "host/output_path.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

namespace host {

namespace {

// As many links as the kernel follows before it gives up.
constexpr int kMostLinks = 40;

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

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
  ::close(fd);
  return ok;
}

OutputKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return OutputKind::Regular;
  if (S_ISDIR(mode)) return OutputKind::Folder;
  if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode)) return OutputKind::Streaming;
  return OutputKind::Other;
}

// A socket takes a connection, not an open.
int ConnectSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// A name nobody can guess ahead: a planted file or link under it only makes
// the exclusive create try the next one.
// ending: the one of the name the user gave (a link's own, when it has one).
std::string TemporaryName(const std::string& target, const std::string& ending) {
  static std::atomic<unsigned> salt{std::random_device{}()};
  const std::string base = BaseOf(target);
  // Hidden, so that nothing looking for the finished files sees it.
  return FolderOf(target) + "/." + base + ".tmp" + std::to_string(::getpid()) + "-" +
         std::to_string(gSerial.fetch_add(1)) + "-" + std::to_string(salt.fetch_add(0x9E3779B9u) % 1000000u) +
         ending;
}

}  // namespace

std::string ErrnoReason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

bool ClassifyOutput(const std::string& path, OutputTarget& out, std::string& error) {
  std::string at = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        error = ErrnoReason(path);
        return false;
      }
      // A missing folder on the way shows when the temporary is made there.
      out = {OutputKind::Absent, at};
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      out = {KindOf(st.st_mode), at};
      return true;
    }
    if (links == kMostLinks) {
      errno = ELOOP;
      error = ErrnoReason(path);
      return false;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
    if (n < 0) {
      error = ErrnoReason(path);
      return false;
    }
    link[n] = '\0';
    at = link[0] == '/' ? std::string(link) : FolderOf(at) + "/" + link;
  }
}

bool IsStreamingOutput(const std::string& path) {
  OutputTarget t;
  std::string error;
  return ClassifyOutput(path, t, error) && t.kind == OutputKind::Streaming;
}

bool OutputFile::Open(const std::string& path, std::string& error, LinkAtName links) {
  Abort();
  const std::string base = BaseOf(path);
  if (base.empty() || base == "." || base == "..") {
    errno = EISDIR;
    error = ErrnoReason(path);
    return false;
  }
  OutputTarget t;
  if (links == LinkAtName::Replace) {
    // The name itself is replaced: a link there is not looked through.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      t = {S_ISLNK(st.st_mode) ? OutputKind::Absent : KindOf(st.st_mode), path};
    } else if (errno == ENOENT) {
      t = {OutputKind::Absent, path};
    } else {
      error = ErrnoReason(path);
      return false;
    }
  } else if (!ClassifyOutput(path, t, error)) {
    return false;
  }
  switch (t.kind) {
    case OutputKind::Folder:
      errno = EISDIR;
      error = ErrnoReason(path);
      return false;
    case OutputKind::Other:
      errno = EINVAL;
      error = path + ": neither a file nor a device, a pipe or a socket";
      return false;
    case OutputKind::Streaming: {
      // The links are followed already: one more (planted since) is refused.
      struct stat st {};
      int fd = -1;
      if (::lstat(t.target.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        fd = ConnectSocket(t.target);
      } else {
        fd = ::open(t.target.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (fd < 0) {
        error = ErrnoReason(path);
        return false;
      }
      if (::fstat(fd, &st) != 0 || KindOf(st.st_mode) != OutputKind::Streaming) {
        ::close(fd);
        error = path + ": changed while it was being opened";
        return false;
      }
      path_ = path;
      target_ = t.target;
      fd_ = fd;
      streaming_ = true;
      return true;
    }
    case OutputKind::Regular:
    case OutputKind::Absent:
      break;
  }
  // A file replaced keeps its permissions.
  struct stat old {};
  const bool keepMode = t.kind == OutputKind::Regular && ::stat(t.target.c_str(), &old) == 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string ending = EndingOf(base);
    const std::string temp = TemporaryName(t.target, ending.empty() ? EndingOf(BaseOf(t.target)) : ending);
    // Exclusive, and never through a link: whatever is planted under the
    // name stays as it is. The umask applies, as to any new file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (keepMode && ::fchmod(fd, old.st_mode & 0777) != 0) {
        const int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        break;
      }
      path_ = path;
      target_ = t.target;
      temp_ = temp;
      fd_ = fd;
      streaming_ = false;
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = ErrnoReason(path);
  return false;
}

std::FILE* OutputFile::Stream() {
  if (!stream_ && fd_ >= 0) stream_ = ::fdopen(fd_, "wb");
  return stream_;
}

bool OutputFile::Write(const void* bytes, size_t size, std::string& error) {
  if (stream_ && std::fflush(stream_) != 0) {
    error = ErrnoReason(path_);
    return false;
  }
  return WriteAll(fd_, bytes, size, path_, error);
}

bool OutputFile::Commit(bool sync, std::string& error) {
  return Close(sync, error) && Rename(sync, error);
}

bool OutputFile::Close(bool sync, std::string& error) {
  if (fd_ < 0) {
    errno = EBADF;
    error = ErrnoReason(path_);
    return false;
  }
  bool ok = true;
  int saved = 0;
  if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_))) {
    ok = false;
    saved = errno != 0 ? errno : EIO;
  }
  // A pipe, a socket or a character device has nothing to sync.
  if (ok && sync && ::fsync(fd_) != 0 && !(streaming_ && (errno == EINVAL || errno == EROFS))) {
    ok = false;
    saved = errno;
  }
  const int rc = stream_ ? std::fclose(stream_) : ::close(fd_);
  stream_ = nullptr;
  fd_ = -1;
  if (ok && rc != 0 && errno != EINTR) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    Abort();
    errno = saved;
    error = ErrnoReason(path_);
  }
  return ok;
}

bool OutputFile::Rename(bool sync, std::string& error) {
  if (fd_ >= 0 || (temp_.empty() && !streaming_)) {
    errno = EBADF;
    error = ErrnoReason(path_);
    return false;
  }
  if (streaming_) return true;  // written in place already
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int saved = errno;
    Abort();
    errno = saved;
    error = ErrnoReason(path_);
    return false;
  }
  temp_.clear();
  if (sync && !SyncFolder(FolderOf(target_))) {
    error = ErrnoReason(path_);
    return false;
  }
  return true;
}

void OutputFile::Abort() {
  const int saved = errno;
  if (stream_) {
    std::fclose(stream_);
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  stream_ = nullptr;
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  errno = saved;  // a reason being reported is the reason, not the clean-up's
}

bool WriteAll(int fd, const void* bytes, size_t size, const std::string& path, std::string& error) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      error = ErrnoReason(path);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteWholeOutput(const std::string& path, const void* bytes, size_t size, bool sync,
                      std::string& error) {
  OutputFile file;
  return file.Open(path, error) && file.Write(bytes, size, error) && file.Commit(sync, error);
}

bool CanWriteOutput(const std::string& path, std::string& error) {
  OutputTarget t;
  if (!ClassifyOutput(path, t, error)) return false;
  if (t.kind == OutputKind::Streaming) return true;
  OutputFile probe;
  return probe.Open(path, error);
}

bool CanMakeFilesIn(const std::string& folder, std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TemporaryName(folder + "/probe", "");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = ErrnoReason(folder);
  return false;
}

}  // namespace host
