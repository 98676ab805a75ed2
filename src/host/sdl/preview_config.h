// The settings that last: a file of the long options' names and values,
// read before the environment and the command line, which override it.
//
//   # a comment line
//   fullscreen = yes
//   window = 1280x960
//
// The keys are kSettings' names. A later line overrides an earlier one,
// window and scale included. A bad line is reported with its file and line
// number, and its key keeps its default.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/sdl/preview_options.h"

namespace host::sdl {

// Larger files are not settings someone wrote (a log, a device, a mistake):
// they are refused whole, unread.
inline constexpr size_t kMaxConfigBytes = 64 * 1024;
// Complaints beyond these many are counted in one last line.
inline constexpr size_t kMaxConfigComplaints = 10;

// $XDG_CONFIG_HOME/preview/preview.conf, else under home's .config; empty
// when neither is known. A relative XDG_CONFIG_HOME is ignored, as the base
// directory rules say.
std::string ConfigFilePath(const char* xdgConfigHome, const std::string& home);
// The same from the environment (the home from HOME or the user's entry).
std::string ConfigFilePathFromEnvironment();

// Reads the settings in text (the contents of the file named fileName) into
// out; bad lines add lines for stderr to complaints, at most
// kMaxConfigComplaints of them and one that counts the rest.
void ReadConfigText(const std::string& text, const std::string& fileName, SettingsLayer& out,
                    std::vector<std::string>& complaints);

// The same for the file at path, which is read only when it is a regular
// file of at most kMaxConfigBytes (a pipe, a device or a folder is a
// complaint, never opened or waited on). A missing file is no settings,
// unless named is set (the user named it): then it is a complaint too.
// False when something was wrong with the file as a whole.
bool ReadConfigFile(const std::string& path, bool named, SettingsLayer& out,
                    std::vector<std::string>& complaints);

}  // namespace host::sdl
