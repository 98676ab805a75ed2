/*
 * Turns option and setting text into PreviewOptions and writes the settings out again, with the
 * kSettings table at the centre of both. The command line, the environment and the file each fill
 * a SettingsLayer, which holds at most one checked value per slot; MergeSettings then takes the
 * highest source for each slot and applies it. Values are tried on a scratch object first, so a
 * bad one never reaches the real options. The help text, the printed configuration and the table
 * of keys are made from the same entries, and a setting's index there also gives its option codes.
 */
#include "host/sdl/preview_options.h"

#include <cerrno>
#include <cstdlib>

#include "host/command_line.h"
#include "host/exit_codes.h"

namespace host::sdl {

namespace {

// The window is at least the picture's own size and at most what any screen
// has; a scale of 1 to 16 stays inside that.
constexpr long kMinWidth = 320;
// The picture's 200 rows fill 240 at 4:3, as 320 * 3 / 4 = 240.
constexpr long kMinHeight = 240;
constexpr long kMaxSide = 16384;
// The largest scale gives 16 * 320 = 5120 by 16 * 240 = 3840, well below kMaxSide.
constexpr long kMaxScale = 16;

// Digits only: strtol by itself would also take leading blanks, a sign and trailing text. value is
// left alone on failure.
bool ParseWhole(const std::string& text, long min, long max, long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtol sets errno when a number overflows but does not clear it on success, so an old error
  // would otherwise refuse a good number.
  errno = 0;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || v < min || v > max) return false;
  value = v;
  return true;
}

// yes/no, true/false, on/off, 1/0, in any case.
std::optional<bool> SwitchValue(const std::string& text) {
  std::string t;
  // Lower case by ASCII arithmetic, whatever the locale: Y is 89 and 89 + 32 = 121 is y.
  for (const char c : text) t += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const char* yes : {"yes", "true", "on", "1"}) {
    if (t == yes) return true;
  }
  for (const char* no : {"no", "false", "off", "0"}) {
    if (t == no) return false;
  }
  // No value means the text is not a switch at all, which the callers must tell apart from a plain
  // no.
  return std::nullopt;
}

// The rule for the Apply functions: write the option and return true, or leave it untouched and
// return false.
bool ApplyFullscreen(const std::string& v, PreviewOptions& o) {
  const std::optional<bool> on = SwitchValue(v);
  if (on) o.window.fullscreen = *on;
  return on.has_value();
}

bool ApplyInteger(const std::string& v, PreviewOptions& o) {
  const std::optional<bool> on = SwitchValue(v);
  if (on) o.window.integer = *on;
  return on.has_value();
}

bool ApplyMusic(const std::string& v, PreviewOptions& o) {
  // Taken in lower case only: ASK falls through to SwitchValue and is refused. An empty music
  // option stands for the question being left to the user.
  if (v == "ask") {
    o.music.reset();
    return true;
  }
  const std::optional<bool> on = SwitchValue(v);
  if (on) o.music = *on;
  return on.has_value();
}

// Sets the same width and height as ApplyScale, which is why window and scale share one slot.
bool ApplyWindow(const std::string& v, PreviewOptions& o) {
  return ParseWindowSize(v, o.window);
}

bool ApplyScale(const std::string& v, PreviewOptions& o) {
  return ParseScale(v, o.window);
}

bool ApplyData(const std::string& v, PreviewOptions& o) {
  // An empty name is the one thing refused here; whether the folder holds a data set is decided
  // later, by ChooseDataDir.
  if (v.empty()) return false;
  o.dataDir = v;
  return true;
}

// The options that are not settings: what the program is asked to do.
enum : int {
  // Starts above the range of a character, so a long option's code cannot be mistaken for a short
  // option's letter such as h.
  kVersion = 256,
  kConfig,
  kNoConfig,
  kPrintConfig,
  kStart,
  // Has to stay last, since the codes after it are given out at run time: an entry added below
  // would share its number with --no-fullscreen.
  kFirstSetting,  // kSettings[i] is kFirstSetting + 2i, its --no- form one more
};

struct Action {
  const char* names;  // as --help shows them
  const char* help;
};

// Text for --help alone. An option added here also needs its entry in ParseCommandLine's
// longOptions and a case in the handler there.
constexpr Action kActions[] = {
    {"--start PART|SECONDS",
     "begin at a part (intro, title, dot-field, wave, morph,\n"
     "credits) or that many seconds (75, 1:15) after the intro:\n"
     "after the question the show runs ahead there unseen and\n"
     "unheard, and goes on as it would have"},
    {"--config FILE", "read this configuration file in place of the usual one"},
    {"--no-config", "read no configuration file"},
    {"--print-config", "print the settings in force, each with where it came\nfrom, and exit"},
    {"-h, --help", "this text"},
    {"--version", "the version"},
};

std::string NoName(const Setting& s) {
  return std::string("no-") + s.name;
}

// Music counts as a switch here although it also takes ask: --music and --no-music answer yes and
// no, and ask can come from the file.
bool HasNoForm(const Setting& s) {
  return s.kind != SettingKind::kValue;
}

// A value in the form --print-config writes it: switches as yes or no.
std::string Normalised(const Setting& s, const std::string& value) {
  // Expects a value that apply has accepted, as both callers make sure. ON becomes yes and 0
  // becomes no, and apply takes the result again when the layers are merged.
  if (s.kind == SettingKind::kValue || value == "ask") return value;
  return SwitchValue(value).value_or(false) ? "yes" : "no";
}

// The --help lines of one option: the name in a column of its own, the text
// beside it, a text's later lines under its first.
void AddHelpLines(std::string& out, const std::string& names, const std::string& help) {
  constexpr size_t kColumn = 21;
  std::string line = "  " + names;
  // Text starts 23 characters in: --fullscreen has 12, so 2 + 12 + 9 blanks. A name of 20 or more,
  // such as --start PART|SECONDS, gets a line of its own and its text begins on the next.
  line += names.size() + 1 < kColumn ? std::string(kColumn - names.size(), ' ')
                                     : "\n" + std::string(kColumn + 2, ' ');
  for (const char c : help) {
    if (c == '\n') {
      out += line + "\n";
      line = std::string(kColumn + 2, ' ');
    } else {
      line += c;
    }
  }
  // The last line of a help text has no newline of its own, so it is still waiting here.
  out += line + "\n";
}

// What the file's key takes, in --help's few words.
std::string ShortValues(const Setting& s) {
  switch (s.kind) {
    case SettingKind::kSwitch:
      return "yes or no";
    case SettingKind::kMusic:
      return "yes, no or ask";
    case SettingKind::kValue:
      break;
  }
  return s.valueName;
}

}  // namespace

// An entry's position matters as well as its contents: option codes and Given's setting are
// indexes into this table, and the help lists the entries in this order. Backquotes belong in the
// values text, which the manual page and the Markdown table understand, but not in the help text,
// which --help prints as it stands.
const std::array<Setting, 6> kSettings = {{
    {"fullscreen", Slot::kFullscreen, SettingKind::kSwitch, "", "`yes` or `no` (the default)",
     "start in fullscreen", "start in a window (the default)", "(yes or no)", &ApplyFullscreen},
    {"integer", Slot::kInteger, SettingKind::kSwitch, "", "`yes` or `no` (the default)",
     "scale by whole numbers only, centred, black borders: the\n"
     "pixels stay whole, the picture may lose its 4:3 shape\n"
     "(in 1000x700: 960x600)",
     "the largest crisp 4:3 picture (the default)", "(yes or no)", &ApplyInteger},
    {"music", Slot::kMusic, SettingKind::kMusic, "",
     "`yes`, `no` or `ask` (the default: the question waits for a key)",
     "answer the music question ahead with Y: the question is\n"
     "still shown and the answer taken as its key, not echoed",
     "answer it ahead with N", "(yes, no or ask)", &ApplyMusic},
    {"window", Slot::kSize, SettingKind::kValue, "WxH", "`WxH`, at least 320x240 (the default: 960x720)",
     "window size in pixels (default 960x720)", "", "(WxH, at least 320x240)", &ApplyWindow},
    {"scale", Slot::kSize, SettingKind::kValue, "N", "1 to 16 (a window of N x 320 by N x 240)",
     "window of N x 320 by N x 240 pixels", "", "(a whole number from 1 to 16)", &ApplyScale},
    {"data", Slot::kData, SettingKind::kValue, "DIR",
     "a folder, taken as `--data` takes it; `--data` and `PREVIEW_DATA` go first",
     "the data set's folder (preview.gfx, preview1..3.sfx)", "", "(an empty folder name)", &ApplyData},
}};

bool ParseWindowSize(const std::string& text, WindowOptions& w) {
  // Splits at the first x, so 640x480x2 leaves 480x2 for the height and is refused for its letter.
  // Both sides are checked before w is touched.
  const size_t x = text.find_first_of("xX");
  long width = 0, height = 0;
  if (x == std::string::npos || !ParseWhole(text.substr(0, x), kMinWidth, kMaxSide, width) ||
      !ParseWhole(text.substr(x + 1), kMinHeight, kMaxSide, height)) {
    return false;
  }
  w.width = static_cast<int>(width);
  w.height = static_cast<int>(height);
  return true;
}

bool ParseScale(const std::string& text, WindowOptions& w) {
  long n = 0;
  if (!ParseWhole(text, 1, kMaxScale, n)) return false;
  // A scale of 3 gives 960x720, the same as the default window.
  w.width = static_cast<int>(n * 320);
  w.height = static_cast<int>(n * 240);
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
  std::vector<option> longOptions = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {"config", required_argument, nullptr, kConfig},
      {"no-config", no_argument, nullptr, kNoConfig},
      {"print-config", no_argument, nullptr, kPrintConfig},
      {"start", required_argument, nullptr, kStart},
  };
  std::vector<std::string> noNames;  // the strings the --no- entries point into
  // The table keeps c_str() pointers into these strings. Without the reserve a growing vector
  // would move them, and a short string's characters move with it.
  noNames.reserve(kSettings.size());
  for (size_t i = 0; i < kSettings.size(); ++i) {
    const Setting& s = kSettings[i];
    // Two codes for each setting, even for the plain form and odd for --no-: music, at index 2,
    // has kFirstSetting + 4 and + 5.
    const int code = kFirstSetting + static_cast<int>(2 * i);
    longOptions.push_back(
        {s.name, s.kind == SettingKind::kValue ? required_argument : no_argument, nullptr, code});
    if (HasNoForm(s)) {
      noNames.push_back(NoName(s));
      longOptions.push_back({noNames.back().c_str(), no_argument, nullptr, code + 1});
    }
  }
  // getopt_long finds the end of the table by this entry of zeros.
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // The option as typed, by slot. Two settings for one slot (--window and
  // --scale) conflict; one given again, or undone by its --no- form, is
  // the later's (an alias may hold --fullscreen, --no-fullscreen undoes it).
  std::array<std::string, kSlotCount> typed;
  // Means something only where typed holds a name, since 0 is also the index of fullscreen.
  std::array<size_t, kSlotCount> typedSetting{};
  // Runs once for each option found. The cases for --config and --no-config leave by break, to
  // reach the check of the two against each other at the end; the others return at once.
  auto handle = [&](int code, const char* value, std::string& err) {
    switch (code) {
      case 'h':
        out.help = true;
        return true;
      case kVersion:
        out.version = true;
        return true;
      case kConfig:
        if (*value == '\0') {
          err = "bad --config (an empty file name)";
          return false;
        }
        out.configFile = value;
        break;
      case kNoConfig:
        out.noConfig = true;
        break;
      case kPrintConfig:
        out.printConfig = true;
        return true;
      case kStart: {
        // Parsed into a local, so out.start stays unset when the text names no start point.
        StartPoint p;
        if (!ParseStartPoint(value, p, err)) return false;
        out.start = p;
        return true;
      }
      default: {
        // Undoes the numbering above: kFirstSetting + 5 gives 5 / 2 = 2, music, and the odd
        // remainder marks --no-music.
        const size_t i = static_cast<size_t>(code - kFirstSetting) / 2;
        const bool negated = (code - kFirstSetting) % 2 == 1;
        const Setting& s = kSettings[i];
        const std::string name = "--" + (negated ? NoName(s) : std::string(s.name));
        const std::string v = s.kind == SettingKind::kValue ? value : negated ? "no" : "yes";
        std::string& before = typed[static_cast<size_t>(s.slot)];
        // --window 640x480 --scale 2 meets one slot with two indexes and is refused; --fullscreen
        // --no-fullscreen has the same index twice, and the later one replaces the earlier.
        if (!before.empty() && typedSetting[static_cast<size_t>(s.slot)] != i) {
          err = before + " and " + name + " together";
          return false;
        }
        before = name;
        typedSetting[static_cast<size_t>(s.slot)] = i;
        // A trial run: only the verdict is kept, and the value goes into the layer as text for
        // MergeSettings to apply.
        PreviewOptions scratch;
        if (!s.apply(v, scratch)) {
          // badValue brings its own brackets, so --scale 20 reads: bad --scale 20 (a whole number
          // from 1 to 16).
          err = "bad " + name + (v.empty() ? "" : " " + v) + " " + s.badValue;
          return false;
        }
        out.settings[static_cast<size_t>(s.slot)] = Given{i, Normalised(s, v), Source::kCommandLine, name};
        return true;
      }
    }
    // Checked after either option, so the order they were typed in makes no difference.
    if (out.noConfig && !out.configFile.empty()) {
      err = "--config and --no-config together";
      return false;
    }
    return true;
  };
  std::vector<std::string> rest;
  if (!cli::ParseOptions(args, "h", longOptions.data(), handle, rest, error)) return false;
  if (!rest.empty()) {
    error = "unexpected argument " + rest.front();
    return false;
  }
  return true;
}

// A refused value also empties the slot, taking an earlier good one with it: in a file, window =
// 640x480 followed by scale = 99 ends at the default size. setting has to be a valid index into
// kSettings.
bool GiveSetting(size_t setting, const std::string& value, Source source, const std::string& where,
                 SettingsLayer& layer) {
  const Setting& s = kSettings[setting];
  PreviewOptions scratch;
  std::optional<Given>& slot = layer[static_cast<size_t>(s.slot)];
  if (!s.apply(value, scratch)) {
    slot.reset();
    return false;
  }
  slot = Given{setting, Normalised(s, value), source, where};
  return true;
}

SettingsLayer EnvironmentSettings() {
  SettingsLayer layer;
  // Set but empty counts as not set. PREVIEW_RENDER is no setting and enters no layer; the
  // presenter reads it for itself.
  if (const char* v = std::getenv("PREVIEW_DATA"); v && *v) {
    for (size_t i = 0; i < kSettings.size(); ++i) {
      if (kSettings[i].slot == Slot::kData) GiveSetting(i, v, Source::kEnvironment, "PREVIEW_DATA", layer);
    }
  }
  return layer;
}

MergedSettings MergeSettings(const SettingsLayer& file, const SettingsLayer& environment,
                             const SettingsLayer& commandLine) {
  MergedSettings m;
  for (size_t slot = 0; slot < kSlotCount; ++slot) {
    Given& g = m.inForce[slot];
    // Highest source first, and the first one found ends the search: a file's fullscreen = yes
    // loses to --no-fullscreen, which is stored as no.
    for (const SettingsLayer* layer : {&commandLine, &environment, &file}) {
      if ((*layer)[slot]) {
        g = *(*layer)[slot];
        break;
      }
    }
    // Nothing is applied for a default, because a new PreviewOptions already holds it. The slot's
    // first table entry is filled in so that PrintedConfig can still look the slot up.
    if (g.source == Source::kDefault) {
      g.where = "default";
      for (size_t i = 0; i < kSettings.size(); ++i) {
        if (static_cast<size_t>(kSettings[i].slot) == slot) {
          g.setting = i;
          break;
        }
      }
      continue;
    }
    // The result needs no check: the text passed apply before it entered a layer, and its
    // normalised form is accepted too.
    kSettings[g.setting].apply(g.value, m.options);
  }
  return m;
}

// Written so that the file reader can take it back: settings as key = value, the rest as comment
// lines.
std::string PrintedConfig(const MergedSettings& merged, const std::string& configFile) {
  std::string out = "# The settings in force; the configuration file: " + configFile + "\n";
  const PreviewOptions& o = merged.options;
  for (const Given& g : merged.inForce) {
    const Setting& s = kSettings[g.setting];
    std::string line;
    if (g.source != Source::kDefault) {
      // Keeps the key the user chose, so a size given by scale is printed as scale = 3 and not as
      // a window size.
      line = std::string(s.name) + " = " + g.value;
    } else {
      switch (s.slot) {
        case Slot::kFullscreen:
        case Slot::kInteger:
          line = std::string(s.name) + " = no";
          break;
        case Slot::kMusic:
          line = "music = ask";
          break;
        case Slot::kSize:
          line = "window = " + std::to_string(o.window.width) + "x" + std::to_string(o.window.height);
          break;
        case Slot::kData:
          // There is no default folder to print, and an empty data value would be refused on
          // reading, so the line is a comment.
          line = "# data =";
          break;
      }
    }
    // The source on a line of its own: a # after a value would be part of it.
    std::string note = g.source == Source::kCommandLine ? "the command line, " + g.where : g.where;
    if (g.source == Source::kDefault && s.slot == Slot::kData)
      note = "not set: the current folder, then the user's copy";
    out += "# " + note + "\n" + line + "\n";
  }
  return out;
}

std::string RenderVariableComplaint(const char* value) {
  if (!value || !*value) return "";
  const std::string v = value;
  // The same two words Presenter::Open accepts, in lower case; a new way of drawing has to be
  // added in both places. This only words the complaint and changes no choice.
  if (v == "cpu" || v == "gl") return "";
  return "preview: PREVIEW_RENDER=" + v + " is not a way of drawing (" + kRenderWays +
         "); the usual one is chosen\n";
}

std::string PreviewHelp() {
  std::string options;
  for (const Setting& s : kSettings) {
    AddHelpLines(options, std::string("--") + s.name + (*s.valueName ? std::string(" ") + s.valueName : ""),
                 s.help);
    if (HasNoForm(s)) AddHelpLines(options, "--" + NoName(s), s.noHelp);
  }
  for (const Action& a : kActions) AddHelpLines(options, a.names, a.help);
  std::string keys;
  for (size_t i = 0; i < kSettings.size(); ++i) {
    // Joins the names as a sentence would: commas between them and an and before the last, as in
    // scale (N) and data (DIR).
    keys += std::string(i == 0                      ? ""
                        : i + 1 == kSettings.size() ? " and "
                                                    : ", ") +
            kSettings[i].name + " (" + ShortValues(kSettings[i]) + ")";
  }
  // The keys' list, wrapped to the width of the text around it.
  std::string wrapped = "  ";
  size_t lineStart = 0;
  for (size_t start = 0; start < keys.size();) {
    size_t end = keys.find(' ', start);
    if (end == std::string::npos) end = keys.size();
    const std::string word = keys.substr(start, end - start);
    // The line so far already ends in a blank, and the 1 is for the blank after the new word; a
    // line that would pass 78 with it is broken first.
    if (wrapped.size() - lineStart + word.size() + 1 > 78) {
      // The blank after the last word turns into the line break, so no wrapped line ends in a
      // space.
      wrapped.back() = '\n';
      lineStart = wrapped.size();
      wrapped += "  ";
    }
    wrapped += word + " ";
    start = end + 1;
  }
  // The blank left after the very last word becomes the full stop.
  wrapped.back() = '.';
  return std::string(kPreviewUsage) +
         "\n"
         "\n"
         "Plays the VORKANT preview: asks whether to play the music, then shows the\n"
         "demo in a window.\n"
         "\n"
         "Options:\n" +
         options +
         "\n"
         "Configuration file:\n"
         "  $XDG_CONFIG_HOME/preview/preview.conf (~/.config/preview/preview.conf)\n"
         "  holds settings that last, one \"key = value\" a line, # starting a comment\n"
         "  line; the keys are the options' names:\n" +
         wrapped +
         "\n"
         "  PREVIEW_DATA overrides the file, the command line both. A bad line is\n"
         "  reported with its line number and its key keeps its default.\n"
         "\n"
         "The data set:\n"
         "  --data DIR, else $PREVIEW_DATA, else the data key of the configuration\n"
         "  file (each must hold a set), else the current folder if it holds\n"
         "  preview.gfx, else the user's copy in $XDG_DATA_HOME/preview\n"
         "  (~/.local/share/preview), made from\n"
         "  the installed one (beside the program, in $XDG_DATA_DIRS).\n"
         "  preview-mkdata DIR makes a new one.\n"
         "\n"
         "Keys:\n"
         "  Y, N                 music or none, at the question; Escape there quits\n"
         "  Escape               ends the show from the title words on\n"
         "  Alt+Enter, F11       fullscreen on and off\n"
         "  Pause, P             pause and go on (the window's title says paused)\n"
         "  Page Down, Page Up   jump to the next part, back to the one before\n"
         "  M; +, -              mute and unmute; the volume up and down (10 % steps)\n"
         "  F12                  a screenshot: the frame at 320x200 and at the window's\n"
         "                       4:3 size, PNG files in $XDG_PICTURES_DIR (~/Pictures)\n"
         "  closing the window   ends the program at once\n"
         "  Keys piped to standard input count as typed ones. Started without a\n"
         "  terminal, the question and the end screen appear in the window; the end\n"
         "  screen stays until a key is pressed or the window closed.\n"
         "\n"
         "Exit codes:\n" +
         exit_code::HelpLines(exit_code::kPreview) +
         "\n"
         "Environment:\n"
         "  PREVIEW_DATA         the data set's folder, as --data\n"
         "  PREVIEW_RENDER       the way the window draws: " +
         kRenderWays +
         "\n"
         "  XDG_CONFIG_HOME      where the configuration file is (~/.config)\n"
         "  XDG_DATA_HOME        where the user's copy of the data set is kept\n"
         "  XDG_DATA_DIRS        where installed data sets are looked for\n"
         "  DISPLAY              the X display the window opens on\n"
         "  WAYLAND_DISPLAY      the Wayland display it opens on when DISPLAY is not set\n";
}

// A Markdown table with one row for each setting. The values text goes in unescaped, so it must
// not hold a | character, which would start another column.
std::string ConfigKeysTable() {
  std::string t = "| Key | Values | The option |\n|---|---|---|\n";
  for (const Setting& s : kSettings) {
    std::string option =
        std::string("`--") + s.name + (*s.valueName ? std::string(" ") + s.valueName : "") + "`";
    if (HasNoForm(s)) option += ", `--" + NoName(s) + "`";
    t += std::string("| `") + s.name + "` | " + s.fileValues + " | " + option + " |\n";
  }
  return t;
}

}  // namespace host::sdl
