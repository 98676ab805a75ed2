#include "host/sdl/data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "resources/layout.h"

namespace host::sdl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataFiles[] = {layout::kGfxName, layout::kModule1Name, layout::kModule2Name,
                                      layout::kModule3Name};

bool HoldsDataSet(const std::string& dir) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(dir) / layout::kGfxName, ec);
}

// -1 when the file is not there.
long long SizeOf(const fs::path& p) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  return ec ? -1 : static_cast<long long>(size);
}

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
  return "";
}

// Each file goes in under a temporary name and is renamed over the old one,
// so a copy cut short never passes for a data set.
bool CopyDataSet(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) {
    error = "cannot make " + to.string() + ": " + ec.message();
    return false;
  }
  for (const char* name : kDataFiles) {
    const fs::path part = to / (std::string(name) + ".part");
    fs::copy_file(from / name, part, fs::copy_options::overwrite_existing, ec);
    // The installed files may be read-only; the copy is written by the show.
    if (!ec) {
      fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    }
    if (!ec) fs::rename(part, to / name, ec);
    if (ec) {
      fs::remove(part, ec);
      error = "cannot copy " + (from / name).string() + " to " + to.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace

DataDirPlaces DataDirPlacesFromEnvironment() {
  DataDirPlaces p;
  // A relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') {
    p.userDir = std::string(xdg) + "/preview";
  } else if (const std::string home = HomeDir(); !home.empty()) {
    p.userDir = home + "/.local/share/preview";
  }
  // Beside the program first: an installed tree can be moved or installed
  // under another prefix than the one it was built for.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) p.installed.push_back((exe.parent_path().parent_path() / "share" / "preview").string());
#ifdef PREVIEW_INSTALL_DATADIR
  p.installed.push_back(PREVIEW_INSTALL_DATADIR);
#endif
  return p;
}

DataDirChoice ChooseDataDir(const std::string& dataOption, const DataDirPlaces& places) {
  DataDirChoice c;
  if (HoldsDataSet(places.current)) {
    c.dir = places.current;
    return c;
  }
  const std::string howToMake = "make one with: preview-mkdata DIR, then: preview --data DIR\n";
  if (!dataOption.empty()) {
    if (HoldsDataSet(dataOption)) {
      c.dir = dataOption;
    } else {
      c.error =
          "preview: no data set in " + dataOption + " (no " + layout::kGfxName + " there); " + howToMake;
    }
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
    bool missing = false;
    bool differs = false;
    for (const char* name : kDataFiles) {
      const long long mine = SizeOf(fs::path(places.userDir) / name);
      if (mine < 0) {
        missing = true;
      } else if (mine != SizeOf(fs::path(installed) / name)) {
        differs = true;
      }
    }
    if (differs) {
      c.notice = "preview: the data set in " + places.userDir + " differs from the installed one in " +
                 installed + "; replacing it\n";
    }
    if (missing || differs) {
      std::string error;
      if (!CopyDataSet(installed, places.userDir, error)) {
        c.error = "preview: " + error + "\n";
        return c;
      }
    }
    c.dir = places.userDir;
    return c;
  }
  if (!places.userDir.empty() && HoldsDataSet(places.userDir)) {
    c.dir = places.userDir;
    return c;
  }
  std::error_code ec;
  const fs::path here = fs::weakly_canonical(fs::absolute(places.current, ec), ec);
  c.error = "preview: no data set found; looked in the current folder (" +
            (ec ? places.current : here.string()) + ")";
  if (!places.userDir.empty()) c.error += ", in " + places.userDir;
  for (const std::string& dir : places.installed) c.error += ", in " + dir;
  c.error += "; " + howToMake;
  return c;
}

bool ConsoleBelongsInWindow() {
  if (::isatty(STDIN_FILENO) == 1) return false;
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return true;  // closed
  return !S_ISFIFO(st.st_mode) && !S_ISREG(st.st_mode);
}

}  // namespace host::sdl
