// Where the data set is found on this machine, and the user's own copy of
// the installed one (the show writes into its module files, so it needs a
// copy it owns; the installed set is never written).
#pragma once

#include <string>
#include <vector>

#include "host/exit_codes.h"

namespace host::sdl {

inline constexpr int kNoDataSetExitCode = exit_code::kNoMoreFiles;

struct DataDirPlaces {
  std::string current = ".";           // the folder the program was started in
  std::string variable;                // $PREVIEW_DATA: as --data, when that is not given
  std::string userDir;                 // the user's copy; empty when there is no home
  std::vector<std::string> installed;  // installed sets, the first that exists wins
};

// $PREVIEW_DATA; $XDG_DATA_HOME/preview (or ~/.local/share/preview); and the
// installed sets: beside the program (<prefix>/share/preview), in each
// folder of $XDG_DATA_DIRS (/usr/local/share:/usr/share when unset) and
// where the build put it, in that order.
DataDirPlaces DataDirPlacesFromEnvironment();

struct DataDirChoice {
  std::string dir;     // empty when none was found
  std::string notice;  // a line for the user, or empty
  std::string error;   // why none was found: where it looked, how to make one
};

// dataOption when given, or else $PREVIEW_DATA when set (either must hold a
// set); else the current folder if it holds preview.gfx; else the user's
// copy, made or renewed from an installed set (by one run at a time: others
// wait for it).
DataDirChoice ChooseDataDir(const std::string& dataOption, const DataDirPlaces& places);

// Where the user's copy of the installed set in installed is kept: userDir,
// or its folder kCopyInInstalledSet when the set is installed in userDir
// itself (an install under the prefix ~/.local), so that the show never plays
// from, nor writes into, the installed files.
inline constexpr const char* kCopyInInstalledSet = "copy";
std::string CopyDirFor(const std::string& installed, const std::string& userDir);

// True when no one types at a terminal: stdin is neither a terminal nor a
// pipe or a file carrying typed keys (a desktop start gives /dev/null).
bool ConsoleBelongsInWindow();

}  // namespace host::sdl
