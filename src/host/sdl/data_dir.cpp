#include "host/sdl/data_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/file_lock.h"
#include "host/output_path.h"
#include "host/sdl/home_dir.h"
#include "resources/layout.h"

namespace host::sdl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataFiles[] = {layout::kGfxName, layout::kModule1Name, layout::kModule2Name,
                                      layout::kModule3Name};

// Another run making the copy takes well under a second; one that holds the
// lock this long hangs.
constexpr uint32_t kCopyLockWaitMs = 10000;

const std::string kHowToMake = "make one with: preview-mkdata DIR, then: preview --data DIR\n";

// Empty when dir holds a data set, else why not ("no preview.gfx there", or
// what the system said: a name too long, a folder that cannot be entered).
std::string WhyNoDataSet(const std::string& dir) {
  const std::string gfx = dir + "/" + layout::kGfxName;
  struct stat st {};
  if (::stat(gfx.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return "";
    return std::string(layout::kGfxName) + " there is not a file";
  }
  if (errno == ENOENT) return std::string("no ") + layout::kGfxName + " there";
  return std::strerror(errno);
}

bool HoldsDataSet(const std::string& dir) {
  return !dir.empty() && WhyNoDataSet(dir).empty();
}

// The whole of a regular file; false when it cannot be read (or is not one:
// a pipe would be waited on). noLink: a link at the name is not followed.
bool ReadRegular(const std::string& path, std::vector<uint8_t>& bytes, bool noLink = false) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (noLink ? O_NOFOLLOW : 0));
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bytes.clear();
  uint8_t buf[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

enum class CopyState { Same, Missing, Differs };

// The user's file against the installed one, byte for byte: a damaged copy
// of the right size is as wrong as a missing one. A link is never the copy,
// whatever it leads to: the show would write its module headers through it.
CopyState Compare(const std::vector<uint8_t>& installed, const std::string& mine) {
  struct stat st {};
  if (::lstat(mine.c_str(), &st) != 0 && errno == ENOENT) return CopyState::Missing;
  std::vector<uint8_t> bytes;
  if (!ReadRegular(mine, bytes, true)) return CopyState::Differs;
  return bytes == installed ? CopyState::Same : CopyState::Differs;
}

// One file of the copy, whole under its name or not at all. The copy must be
// a file the show can write into: a device, a pipe or a socket in its place
// is left alone and named as the reason; a link in its place is replaced by
// the file, never written through.
bool CopyFile(const std::vector<uint8_t>& bytes, const std::string& from, const std::string& to,
              std::string& error) {
  const auto failed = [&](const std::string& reason) {
    error = "cannot copy " + from + " to " + to + ": " + reason;
    return false;
  };
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0 &&
      (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    return failed(to + " is a device, a pipe or a socket, not a file");
  }
  host::OutputFile out;
  std::string why;
  if (!out.Open(to, why, host::LinkAtName::Replace) || !out.Write(bytes.data(), bytes.size(), why))
    return failed(std::strerror(errno));
  // The installed files may be read-only; the copy is written by the show.
  if (::fstat(out.Descriptor(), &st) != 0 ||
      ::fchmod(out.Descriptor(), (st.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0) {
    return failed(std::strerror(errno));
  }
  if (!out.Close(true, why) || !out.Rename(true, why)) return failed(std::strerror(errno));
  return true;
}

// Makes the user's copy, or renews the files that differ from the installed
// set. One run at a time: two first starts would otherwise write the same
// files at once. Each module file is compared under the lock the show takes
// while it has a header on disk, so a run playing is not taken for damage.
bool RenewCopy(const std::string& installed, const std::string& userDir, std::string& notice,
               std::string& error) {
  std::error_code ec;
  fs::create_directories(userDir, ec);
  if (ec) {
    error = "cannot make " + userDir + ": " + ec.message();
    return false;
  }
  host::FileLock folderLock;
  const std::string lockName = userDir + "/.copy-lock";
  switch (folderLock.Acquire(lockName, kCopyLockWaitMs, true)) {
    case host::FileLock::Result::Held:
    case host::FileLock::Result::Unlocked:  // no locks here: go on alone
      break;
    case host::FileLock::Result::TimedOut:
      error = "another run has been copying the data set into " + userDir + " for too long";
      return false;
  }
  bool differs = false;
  for (const char* name : kDataFiles) {
    const std::string from = installed + "/" + name;
    const std::string to = userDir + "/" + name;
    std::vector<uint8_t> bytes;
    if (!ReadRegular(from, bytes)) {
      error = "cannot read " + from + ": " + std::strerror(errno);
      return false;
    }
    host::FileLock lock;
    if (lock.Acquire(to, kCopyLockWaitMs) == host::FileLock::Result::TimedOut) {
      error = "another run holds " + to + " for too long";
      return false;
    }
    const CopyState state = Compare(bytes, to);
    if (state == CopyState::Same) continue;
    if (state == CopyState::Differs && !differs) {
      differs = true;
      notice = "preview: the data set in " + userDir + " differs from the installed one in " + installed +
               "; replacing it\n";
    }
    if (!CopyFile(bytes, from, to, error)) return false;
  }
  return true;
}

// Whether a and b are one folder (by identity: a link or another spelling
// of the same path is the same folder).
bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A choice of dir, or why it holds no set (named as the user named it).
DataDirChoice DataDirNamed(const std::string& dir, const std::string& what) {
  DataDirChoice c;
  const std::string why = WhyNoDataSet(dir);
  if (why.empty()) {
    c.dir = dir;
  } else {
    c.error = "preview: no data set in " + what + " (" + why + "); " + kHowToMake;
  }
  return c;
}

}  // namespace

std::string CopyDirFor(const std::string& installed, const std::string& userDir) {
  return SameFolder(installed, userDir) ? userDir + "/" + kCopyInInstalledSet : userDir;
}

DataDirPlaces DataDirPlacesFromEnvironment() {
  DataDirPlaces p;
  if (const char* v = std::getenv("PREVIEW_DATA"); v && *v) p.variable = v;
  // A relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') {
    p.userDir = std::string(xdg) + "/preview";
  } else if (const std::string home = HomeDir(); !home.empty()) {
    p.userDir = home + "/.local/share/preview";
  }
  const auto add = [&p](const std::string& dir) {
    if (std::find(p.installed.begin(), p.installed.end(), dir) == p.installed.end())
      p.installed.push_back(dir);
  };
  // Beside the program first: an installed tree can be moved or installed
  // under another prefix than the one it was built for.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) add((exe.parent_path().parent_path() / "share" / "preview").string());
  // The system's data folders, as the base directory rules list them
  // (relative entries are ignored).
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  const std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
  size_t start = 0;
  while (start <= list.size()) {
    const size_t colon = std::min(list.find(':', start), list.size());
    std::string dir = list.substr(start, colon - start);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!dir.empty() && dir[0] == '/') add(dir + "/preview");
    start = colon + 1;
  }
#ifdef PREVIEW_INSTALL_DATADIR
  add(PREVIEW_INSTALL_DATADIR);
#endif
  return p;
}

DataDirChoice ChooseDataDir(const std::string& dataOption, const DataDirPlaces& places) {
  DataDirChoice c;
  // A folder named on purpose goes before the one the program happens to be
  // started in, and is held to it: no set there is an error.
  if (!dataOption.empty()) return DataDirNamed(dataOption, dataOption);
  if (!places.variable.empty()) return DataDirNamed(places.variable, places.variable + " (PREVIEW_DATA)");
  if (HoldsDataSet(places.current)) {
    c.dir = places.current;
    return c;
  }
  std::string installed;
  for (const std::string& dir : places.installed) {
    if (HoldsDataSet(dir)) {
      installed = dir;
      break;
    }
  }
  if (!places.userDir.empty() && !installed.empty()) {
    std::string error;
    const std::string copy = CopyDirFor(installed, places.userDir);
    if (!RenewCopy(installed, copy, c.notice, error)) {
      c.error = "preview: " + error + "\n";
      c.notice.clear();
      return c;
    }
    c.dir = copy;
    return c;
  }
  if (!places.userDir.empty() && HoldsDataSet(places.userDir)) {
    c.dir = places.userDir;
    return c;
  }
  if (!installed.empty()) {
    // Found, but the show writes into its module files and the installed
    // set is not to be written: it needs a copy, and there is nowhere to
    // keep one.
    c.error =
        "preview: the data set in " + installed +
        " needs a copy of the user's own, and there is no home folder to keep it in (HOME is not set and "
        "the user has none); set HOME or XDG_DATA_HOME, or " +
        kHowToMake;
    return c;
  }
  std::error_code ec;
  const fs::path here = fs::weakly_canonical(fs::absolute(places.current, ec), ec);
  c.error = "preview: no data set found; looked in the current folder (" +
            (ec ? places.current : here.string()) + ")";
  if (!places.userDir.empty()) c.error += ", in " + places.userDir;
  for (const std::string& dir : places.installed) c.error += ", in " + dir;
  c.error += "; " + kHowToMake;
  return c;
}

bool ConsoleBelongsInWindow() {
  if (::isatty(STDIN_FILENO) == 1) return false;
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return true;  // closed
  return !S_ISFIFO(st.st_mode) && !S_ISREG(st.st_mode);
}

}  // namespace host::sdl
