#include "host/sdl/preview_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/sdl/home_dir.h"

namespace host::sdl {

namespace {

// What a complaint shows of a value: a value is echoed only as far as a
// line of stderr holds it, with its control bytes written out (a NUL would
// cut off every later line; an escape would speak to the terminal).
constexpr size_t kMaxEcho = 60;

std::string Echo(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (out.size() >= kMaxEcho) {
      out += "...";
      break;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// The carriage return is in the set because getline leaves it on lines that end in CR LF.
std::string Trim(const std::string& s) {
  const char* space = " \t\r";
  const size_t first = s.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

bool HasControlByte(const std::string& s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return true;
  }
  return false;
}

// Why the line is bad; empty when it was taken (or is a comment).
std::string ReadLine(const std::string& raw, const std::string& where, SettingsLayer& out) {
  const std::string t = Trim(raw);
  if (t.empty() || t[0] == '#') return "";
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return "not a 'key = value' line, ignored";
  const std::string key = Trim(t.substr(0, eq));
  const std::string value = Trim(t.substr(eq + 1));
  for (size_t i = 0; i < kSettings.size(); ++i) {
    const Setting& s = kSettings[i];
    if (key != s.name) continue;
    const char* why = s.badValue;
    // A value with a control byte is a damaged file, never a folder's name.
    if (!HasControlByte(value) && GiveSetting(i, value, Source::kFile, where, out)) return "";
    out[static_cast<size_t>(s.slot)].reset();
    if (HasControlByte(value)) why = "(holds a control character)";
    return "bad " + key + " '" + Echo(value) + "' " + why + "; the default stays";
  }
  return "unknown key '" + Echo(key) + "', ignored";
}

}  // namespace

std::string ConfigFilePath(const char* xdgConfigHome, const std::string& home) {
  // An absolute path starts with a slash; anything else falls through to home.
  if (xdgConfigHome && *xdgConfigHome == '/') return std::string(xdgConfigHome) + "/preview/preview.conf";
  if (home.empty()) return "";
  return home + "/.config/preview/preview.conf";
}

std::string ConfigFilePathFromEnvironment() {
  return ConfigFilePath(std::getenv("XDG_CONFIG_HOME"), HomeDir());
}

void ReadConfigText(const std::string& text, const std::string& fileName, SettingsLayer& out,
                    std::vector<std::string>& complaints) {
  // A byte order mark is an editor's, not part of the first key.
  const size_t begin = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  size_t bad = 0;
  int number = 1;
  for (size_t start = begin; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string where = fileName + ":" + std::to_string(number);
    const std::string why = ReadLine(text.substr(start, end - start), where, out);
    start = end + 1;
    if (why.empty()) continue;
    if (++bad <= kMaxConfigComplaints) complaints.push_back("preview: " + where + ": " + why + "\n");
  }
  if (bad > kMaxConfigComplaints) {
    complaints.push_back("preview: " + fileName + ": " + std::to_string(bad - kMaxConfigComplaints) +
                         " more bad lines not shown\n");
  }
}

bool ReadConfigFile(const std::string& path, bool named, SettingsLayer& out,
                    std::vector<std::string>& complaints) {
  if (path.empty()) return true;
  auto complain = [&](const std::string& why) {
    complaints.push_back("preview: cannot read " + path + ": " + why + "\n");
    return false;
  };
  // Looked at before it is opened: opening a pipe waits for a writer, and
  // opening some devices does something.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (!named && (errno == ENOENT || errno == ENOTDIR)) return true;
    return complain(std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) return complain(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return complain("not a regular file, ignored");
  // Non-blocking: the name may have become a pipe since.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return complain(std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return complain("not a regular file, ignored");
  }
  const std::string tooLarge = "larger than " + std::to_string(kMaxConfigBytes / 1024) + " KiB, ignored";
  if (static_cast<unsigned long long>(st.st_size) > kMaxConfigBytes) {
    ::close(fd);
    return complain(tooLarge);
  }
  // One byte more than the limit, to notice a file that grew since.
  std::string text(kMaxConfigBytes + 1, '\0');
  size_t got = 0;
  int readError = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      readError = errno;
      break;
    }
  }
  ::close(fd);
  if (readError != 0) return complain(std::strerror(readError));
  if (got > kMaxConfigBytes) return complain(tooLarge);
  text.resize(got);
  ReadConfigText(text, path, out, complaints);
  return true;
}

}  // namespace host::sdl
