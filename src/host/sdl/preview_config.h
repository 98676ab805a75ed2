// The settings that last: a file of the long options' names and values,
// read before the command line, which overrides it.
//
//   # a comment line
//   fullscreen = yes
//   window = 1280x960
//
// Keys: fullscreen, integer (yes or no), music (yes, no, or ask), window
// (WxH), scale (N), data (a folder). A later line overrides an earlier one,
// window and scale included. A bad line is reported with its file and line
// number, and its key keeps its default.
#pragma once

#include <string>
#include <vector>

#include "host/sdl/preview_options.h"

namespace host::sdl {

// $XDG_CONFIG_HOME/preview/preview.conf, else under home's .config; empty
// when neither is known. A relative XDG_CONFIG_HOME is ignored, as the base
// directory rules say.
std::string ConfigFilePath(const char* xdgConfigHome, const std::string& home);
// The same from the environment (the home from HOME or the user's entry).
std::string ConfigFilePathFromEnvironment();

// Applies the settings in text (the contents of the file named fileName) to
// out; every bad line adds a line for stderr to complaints.
void ApplyConfigText(const std::string& text, const std::string& fileName, PreviewOptions& out,
                     std::vector<std::string>& complaints);

// The same for the file at path: a missing file is no settings, one that
// cannot be read is a complaint.
void ApplyConfigFile(const std::string& path, PreviewOptions& out, std::vector<std::string>& complaints);

}  // namespace host::sdl
