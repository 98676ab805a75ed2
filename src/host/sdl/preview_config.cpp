#include "host/sdl/preview_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/sdl/home_dir.h"

namespace host::sdl {

namespace {

std::string Trim(const std::string& s) {
  const char* space = " \t\r";
  const size_t first = s.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// yes/no, true/false, on/off, 1/0, in any case.
bool ParseSwitch(const std::string& text, bool& value) {
  std::string t;
  for (const char c : text) t += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const char* yes : {"yes", "true", "on", "1"}) {
    if (t == yes) return value = true, true;
  }
  for (const char* no : {"no", "false", "off", "0"}) {
    if (t == no) return value = false, true;
  }
  return false;
}

// One line's setting; false with the reason when its value is bad, which
// leaves the key at its default.
bool ApplySetting(const std::string& key, const std::string& value, PreviewOptions& out, std::string& why) {
  const PreviewOptions defaults;
  if (key == "fullscreen" || key == "integer") {
    bool& field = key == "fullscreen" ? out.window.fullscreen : out.window.integer;
    if (ParseSwitch(value, field)) return true;
    field = false;
    why = "bad " + key + " '" + value + "' (yes or no); the default stays";
    return false;
  }
  if (key == "music") {
    bool on = false;
    if (ParseSwitch(value, on)) {
      out.music = on;
      return true;
    }
    out.music.reset();
    if (value == "ask") return true;
    why = "bad music '" + value + "' (yes, no or ask); the question is asked";
    return false;
  }
  if (key == "window" || key == "scale") {
    const bool ok = key == "window" ? ParseWindowSize(value, out.window) : ParseScale(value, out.window);
    if (ok) return true;
    out.window.width = defaults.window.width;
    out.window.height = defaults.window.height;
    why = (key == "window" ? "bad window '" + value + "' (WxH, at least 320x240)"
                           : "bad scale '" + value + "' (a whole number from 1 to 16)") +
          "; the default size stays";
    return false;
  }
  if (key == "data") {
    out.dataDir = value;
    if (!value.empty()) return true;
    why = "bad data (an empty folder name); the usual places are searched";
    return false;
  }
  why = "unknown key '" + key + "', ignored";
  return false;
}

}  // namespace

std::string ConfigFilePath(const char* xdgConfigHome, const std::string& home) {
  if (xdgConfigHome && *xdgConfigHome == '/') return std::string(xdgConfigHome) + "/preview/preview.conf";
  if (home.empty()) return "";
  return home + "/.config/preview/preview.conf";
}

std::string ConfigFilePathFromEnvironment() {
  return ConfigFilePath(std::getenv("XDG_CONFIG_HOME"), HomeDir());
}

void ApplyConfigText(const std::string& text, const std::string& fileName, PreviewOptions& out,
                     std::vector<std::string>& complaints) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    const size_t eq = t.find('=');
    std::string why;
    if (eq == std::string::npos) {
      why = "not a 'key = value' line, ignored";
    } else {
      ApplySetting(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)), out, why);
    }
    if (!why.empty()) {
      complaints.push_back("preview: " + fileName + ":" + std::to_string(number) + ": " + why + "\n");
    }
  }
}

void ApplyConfigFile(const std::string& path, PreviewOptions& out, std::vector<std::string>& complaints) {
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      complaints.push_back("preview: cannot read " + path + ": " + std::strerror(errno) + "\n");
    }
    return;
  }
  std::string text;
  char buf[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(buf, static_cast<size_t>(got));
  }
  const int readError = got < 0 ? errno : 0;
  ::close(fd);
  if (readError != 0) {
    complaints.push_back("preview: cannot read " + path + ": " + std::strerror(readError) + "\n");
    return;
  }
  ApplyConfigText(text, path, out, complaints);
}

}  // namespace host::sdl
