// The user's home folder, where the configuration file and the data set's
// copy are looked for when the XDG variables do not say.
#pragma once

#include <string>

namespace host::sdl {

// $HOME when it is an absolute path, else the password database's entry;
// empty when neither gives one.
std::string HomeDir();

}  // namespace host::sdl
