/*
 * Looks for an absolute path in each source in turn, passing over a value that is unset, empty or
 * relative.
 */
#include "host/sdl/home_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace host::sdl {

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
  return "";
}

}  // namespace host::sdl
