#include "host/output_path.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <random>

namespace host {

namespace {

// As many links as the kernel follows before it gives up.
constexpr int kMostLinks = 40;
// An ending longer than this is no format's: the temporary goes without it.
constexpr size_t kLongestEnding = 16;
// How often a wait on a reader looks for a stop, and a pipe for its reader.
constexpr int kStopLookMs = 100;
constexpr long kFifoLookNs = 50'000'000;

// Shared by the whole process, so two temporaries made for one target at the same time get
// different names.
std::atomic<unsigned> gSerial{0};

// The ending a format would be picked by: ".png" of "frame-000001.png".
std::string EndingOf(const std::string& base) {
  // A dot in front marks a hidden name, not an ending: ".profile" gives nothing, "a.tar.gz" gives
  // ".gz".
  const size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
}

// folder: a descriptor of the folder (one opened O_PATH will do).
bool SyncFolder(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  // An equal length is too long as well: the copy below takes the closing zero along.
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
// the exclusive create try the next one. Hidden, so that nothing looking for
// the finished files sees it; as much of the file's own name as fits, so
// that a person can tell whose it is; and the ending of the name the user
// gave (a link's own, when it has one), so that a program that picks a
// format by the ending can write it too.
std::string TemporaryName(const std::string& base, std::string ending) {
  static std::atomic<unsigned> salt{std::random_device{}()};
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  if (ending.size() > kLongestEnding) ending.clear();
  unsigned value = salt.fetch_add(0x9E3779B9u) ^ (static_cast<unsigned>(::getpid()) << 12) ^
                   gSerial.fetch_add(1) * 2654435761u;
  std::string mark = ".tmp";
  for (int i = 0; i < 6; ++i, value /= 36) mark += kLetters[value % 36];
  // A legal name of the longest length still has a temporary of legal length.
  const size_t room = NAME_MAX - 1 - mark.size() - ending.size();
  return "." + base.substr(0, room) + mark + ending;
}

// A stop that came: a wait on a reader gives up.
int (*gStopCheck)() = nullptr;
bool Stopping() {
  return gStopCheck && gStopCheck() != 0;
}

// A pipe or a socket opened for writing never blocks: a wait for its reader
// is a poll, which a stop ends.
void MakeNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Opens a named pipe for writing, waiting for a reader as a shell redirection
// does, but giving up when a stop comes. The kernel tells of no reader
// coming, so this looks again a few times a second.
// follow: O_NOFOLLOW, or 0 for a link to an open pipe.
int OpenFifo(const std::string& path, int follow) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | follow | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 || errno != ENXIO) return fd;
    if (Stopping()) {
      errno = EINTR;
      return -1;
    }
    const timespec pause{0, kFifoLookNs};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
      // A link of the system's own that names an open file (/dev/stdout,
      // /proc/self/fd/1) leads to no path, but the kernel can follow it: the
      // pipe, device or socket it names is written in place.
      struct stat opened {};
      if (links > 0 && ::stat(path.c_str(), &opened) == 0 &&
          KindOf(opened.st_mode) == OutputKind::Streaming) {
        out = {OutputKind::Streaming, path};
        return true;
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
  // A path that cannot be classified counts as not streaming, and the reason is dropped here.
  return ClassifyOutput(path, t, error) && t.kind == OutputKind::Streaming;
}

bool OutputFile::Open(const std::string& path, std::string& error, LinkAtName links) {
  Abort();
  const std::string base = BaseOf(path);
  if (base.empty() || base == "." || base == "..") {
    // A name that can only be a folder's: say what is there.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) {
      if (errno == 0 || S_ISDIR(st.st_mode)) errno = EISDIR;
      error = ErrnoReason(path);
    } else {
      error = path + ": there is no such folder, and a file's name cannot end in \"/\"";
    }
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
      // The links are followed already: one more (planted since) is refused,
      // but for a link to an open file, which only the kernel can follow
      // (what it opens is checked below).
      struct stat st {};
      int fd = -1;
      bool waits = false;  // on a reader: never blocked in, a stop ends the wait
      const bool opened = ::lstat(t.target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
      if (opened && ::stat(t.target.c_str(), &st) != 0) st = {};
      const int follow = opened ? 0 : O_NOFOLLOW;
      if (S_ISSOCK(st.st_mode) && !opened) {
        fd = ConnectSocket(t.target);
        waits = true;
      } else if (S_ISFIFO(st.st_mode)) {
        fd = OpenFifo(t.target, follow);
        waits = true;
      } else {
        fd = ::open(t.target.c_str(), O_WRONLY | O_NOCTTY | follow | O_CLOEXEC);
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
      if (waits) {
        MakeNonBlocking(fd);
      } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      }
      path_ = path;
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
  const std::string ending = EndingOf(base);
  if (!MakeTemporary(FolderOf(t.target), BaseOf(t.target),
                     ending.empty() ? EndingOf(BaseOf(t.target)) : ending,
                     keepMode ? static_cast<int>(old.st_mode & 0777) : -1)) {
    error = ErrnoReason(path);
    return false;
  }
  path_ = path;
  name_ = BaseOf(t.target);
  return true;
}

bool OutputFile::OpenScratch(const std::string& folder, const std::string& hint, std::string& error) {
  Abort();
  if (!MakeTemporary(folder, hint, EndingOf(hint), -1)) {
    error = ErrnoReason(folder + "/" + hint);
    return false;
  }
  path_ = folder + "/" + hint;
  return true;
}

bool OutputFile::MakeTemporary(const std::string& folder, const std::string& base, const std::string& ending,
                               int mode) {
  // Everything after this goes through the folder as it is now: one moved
  // or renamed during the run still gets its file, or loses its temporary.
  folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TemporaryName(base, ending);
    // Exclusive, and never through a link: whatever is planted under the
    // name stays as it is. The umask applies, as to any new file.
    const int fd =
        ::openat(folder_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        const int saved = errno;
        ::close(fd);
        ::unlinkat(folder_, temp.c_str(), 0);
        CloseFolder();
        errno = saved;
        return false;
      }
      tempName_ = temp;
      temp_ = folder + "/" + temp;
      fd_ = fd;
      streaming_ = false;
      return true;
    }
    if (errno != EEXIST) break;
  }
  const int saved = errno;
  CloseFolder();
  errno = saved;
  return false;
}

void OutputFile::CloseFolder() {
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

int OutputFile::HandedDescriptor() {
  if (fd_ >= 0) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd_;
}

std::FILE* OutputFile::Stream() {
  // stdio takes a busy reader for a failure: its writes wait as they may.
  if (!stream_ && HandedDescriptor() >= 0) stream_ = ::fdopen(fd_, "wb");
  return stream_;
}

bool OutputFile::Write(const void* bytes, size_t size, std::string& error) {
  // Bytes still in the stream's buffer must go out first, or these would overtake them in the
  // file.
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
  // ferror finds a write that failed earlier, even when this flush has nothing left to do. EIO
  // stands in when errno holds no reason.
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
    // The descriptor is gone already, so this only removes the temporary.
    Abort();
    errno = saved;
    error = ErrnoReason(path_);
  }
  return ok;
}

bool OutputFile::Rename(bool sync, std::string& error) {
  if (fd_ >= 0 || (!streaming_ && (tempName_.empty() || name_.empty()))) {
    errno = EBADF;
    error = ErrnoReason(path_);
    return false;
  }
  if (streaming_) return true;  // written in place already
  if (::renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) != 0) {
    const int saved = errno;
    Abort();
    errno = saved;
    error = ErrnoReason(path_);
    return false;
  }
  tempName_.clear();
  temp_.clear();
  const bool synced = !sync || SyncFolder(folder_);
  CloseFolder();
  if (!synced) {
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
  if (!tempName_.empty() && folder_ >= 0) ::unlinkat(folder_, tempName_.c_str(), 0);
  tempName_.clear();
  temp_.clear();
  name_.clear();
  CloseFolder();
  errno = saved;  // a reason being reported is the reason, not the clean-up's
}

void SetOutputStop(int (*stop)()) {
  gStopCheck = stop;
}

bool WaitWritable(int fd) {
  for (;;) {
    if (Stopping()) {
      errno = EINTR;
      return false;
    }
    // Woken now and then to look for a stop that came just before the wait.
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, kStopLookMs);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the write says what is wrong
  }
}

bool WriteAll(int fd, const void* bytes, size_t size, const std::string& path, std::string& error) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (WaitWritable(fd)) continue;
    } else if (n < 0 && errno == EINTR) {
      if (!Stopping()) continue;
    }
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
  // Each step runs only if the one before worked; after a failure the destructor drops what is
  // left.
  return file.Open(path, error) && file.Write(bytes, size, error) && file.Commit(sync, error);
}

bool CanWriteOutput(const std::string& path, std::string& error) {
  OutputTarget t;
  if (!ClassifyOutput(path, t, error)) return false;
  if (t.kind == OutputKind::Streaming) return true;
  // Never committed, so the destructor removes the temporary and the name keeps what it held.
  OutputFile probe;
  return probe.Open(path, error);
}

bool CanMakeFilesIn(const std::string& folder, std::string& error) {
  OutputFile probe;
  if (probe.OpenScratch(folder, "probe", error)) return true;
  error = ErrnoReason(folder);
  return false;
}

}  // namespace host
