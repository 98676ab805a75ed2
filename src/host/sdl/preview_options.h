// preview's settings, each defined once: its option, its key in the
// configuration file, its values and its help. The command line, the file,
// --help, --print-config and the docs' table of keys all come from
// kSettings; the value in force is the default, overridden by the file,
// then by the environment, then by the command line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/viewer_controls.h"

namespace host::sdl {

inline constexpr int kDefaultWindowWidth = 960;
inline constexpr int kDefaultWindowHeight = 720;

struct WindowOptions {
  int width = kDefaultWindowWidth;
  int height = kDefaultWindowHeight;
  bool fullscreen = false;
  bool integer = false;  // whole-number scaling only, centred, black borders
};

struct PreviewOptions {
  std::optional<bool> music;  // the music question answered ahead
  WindowOptions window;
  std::string dataDir;  // empty when no one named a folder
};

// What one setting holds. window and scale share the size: whichever of
// them comes last, or from the later source, sets it.
enum class Slot { kFullscreen, kInteger, kMusic, kSize, kData };
inline constexpr size_t kSlotCount = 5;

enum class SettingKind {
  kSwitch,  // --NAME and --no-NAME; yes or no in the file
  kMusic,   // a switch whose file value may also be ask
  kValue,   // --NAME VALUE; the same value in the file
};

struct Setting {
  const char* name;  // the long option's name and the file's key
  Slot slot;
  SettingKind kind;
  const char* valueName;   // --help's name for the value ("WxH"); "" for a switch
  const char* fileValues;  // what the file takes, for the docs' table
  const char* help;        // --help's line for --NAME
  const char* noHelp;      // --help's line for --no-NAME; "" when none
  const char* badValue;    // why a value is refused, "(a whole number from 1 to 16)"
  // Reads a value the file or the command line gave (yes/no for switches);
  // false when it is not one this setting takes.
  bool (*apply)(const std::string& value, PreviewOptions& out);
};

extern const std::array<Setting, 6> kSettings;

// The source a value came from, in the order of precedence.
enum class Source { kDefault, kFile, kEnvironment, kCommandLine };

// A value given for a slot, as given, and where: "FILE:LINE", the
// variable's name, or the option as typed.
struct Given {
  size_t setting = 0;  // the entry of kSettings that took it
  std::string value;
  Source source = Source::kDefault;
  std::string where;
};

// One source's values; a slot it says nothing about is empty.
using SettingsLayer = std::array<std::optional<Given>, kSlotCount>;

// Puts value into layer as kSettings[setting]'s (switches written yes or
// no); false, and the slot emptied, when the setting does not take it.
bool GiveSetting(size_t setting, const std::string& value, Source source, const std::string& where,
                 SettingsLayer& layer);

// The command line: the settings it gives and what it asks the program to do.
struct CommandLine {
  SettingsLayer settings;
  bool help = false;
  bool version = false;
  bool printConfig = false;
  bool noConfig = false;
  std::string configFile;           // --config FILE; empty when not given
  std::optional<StartPoint> start;  // --start PART|SECONDS
};

inline constexpr const char* kPreviewUsage =
    "usage: preview [--music | --no-music] [--[no-]fullscreen] [--window WxH | --scale N] "
    "[--[no-]integer] [--data DIR] [--config FILE | --no-config] [--print-config] [--help] [--version]";

// False with a one-line reason when the command line is not one preview takes
// (args[0] is the program's name).
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);

// The environment's settings: PREVIEW_DATA (as --data).
SettingsLayer EnvironmentSettings();

// The settings in force: each slot's value from the highest source that
// gives one, else the default. inForce says, slot by slot, which it was.
struct MergedSettings {
  PreviewOptions options;
  std::array<Given, kSlotCount> inForce;
};
MergedSettings MergeSettings(const SettingsLayer& file, const SettingsLayer& environment,
                             const SettingsLayer& commandLine);

// What --print-config prints: a configuration file of the settings in
// force, each with a comment naming where it came from. configFile is the
// file that was read, or why none was.
std::string PrintedConfig(const MergedSettings& merged, const std::string& configFile);

// The values of --window (WxH, 320x240 to 16384x16384) and --scale (1 to 16);
// false, w unchanged, when bad.
bool ParseWindowSize(const std::string& text, WindowOptions& w);
bool ParseScale(const std::string& text, WindowOptions& w);

// The way the window may draw, asked for by PREVIEW_RENDER: empty when the
// variable is unset or names one of kRenderWays, else the line saying so.
inline constexpr const char* kRenderWays = "cpu or gl";
std::string RenderVariableComplaint(const char* value);

// What --help prints: the usage, every option, the keys, the exit codes.
std::string PreviewHelp();

// The docs' table of the file's keys (docs/configuration.md holds a copy
// that a test compares with this).
std::string ConfigKeysTable();

}  // namespace host::sdl
