// The command lines of preview, preview-capture and preview-mkdata: what each
// option sets, and what every bad one says, with its exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/exit_codes.h"
#include "host/sdl/preview_config.h"
#include "host/sdl/preview_options.h"
#include "preview_version.h"
#include "test_support.h"

namespace {

using host::sdl::ApplyConfigText;
using host::sdl::ConfigFilePath;
using host::sdl::ParsePreviewOptions;
using host::sdl::PreviewOptions;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteFile;
using Outcome = testing_support::RunResult;

// Runs a program of the build in the current folder with a home of its own.
// env: more NAME=VALUE settings.
Outcome Launch(const std::string& program, const std::string& args, const std::string& env = "") {
  // No display: a run that got past its options would not wait for a window.
  return testing_support::RunCommand(
      "env -u DISPLAY -u WAYLAND_DISPLAY -u PREVIEW_DATA HOME=\"$PWD/home\" XDG_DATA_HOME= "
      "XDG_CONFIG_HOME= " +
      env + " " PREVIEW_BIN_DIR "/" + program + " " + args + " </dev/null");
}

std::vector<std::string> Args(std::initializer_list<const char*> list) {
  std::vector<std::string> v = {"preview"};
  v.insert(v.end(), list.begin(), list.end());
  return v;
}

TEST(PreviewOptions, EachOptionSetsWhatItSays) {
  PreviewOptions o;
  std::string error;
  ASSERT_TRUE(ParsePreviewOptions(Args({}), o, error)) << error;
  EXPECT_FALSE(o.music.has_value());
  EXPECT_EQ(o.window.width, 960);
  EXPECT_EQ(o.window.height, 720);
  EXPECT_FALSE(o.window.fullscreen);
  EXPECT_FALSE(o.window.integer);
  EXPECT_EQ(o.dataDir, "");

  struct Case {
    std::vector<std::string> args;
    void (*check)(const PreviewOptions&);
  };
  const Case cases[] = {
      {Args({"--music"}), [](const PreviewOptions& p) { EXPECT_EQ(p.music, true); }},
      {Args({"--no-music"}), [](const PreviewOptions& p) { EXPECT_EQ(p.music, false); }},
      {Args({"--music", "--music"}), [](const PreviewOptions& p) { EXPECT_EQ(p.music, true); }},
      {Args({"--fullscreen", "--integer"}),
       [](const PreviewOptions& p) { EXPECT_TRUE(p.window.fullscreen && p.window.integer); }},
      {Args({"--full"}), [](const PreviewOptions& p) { EXPECT_TRUE(p.window.fullscreen); }},  // abbreviated
      {Args({"--scale", "2"}),
       [](const PreviewOptions& p) { EXPECT_TRUE(p.window.width == 640 && p.window.height == 480); }},
      {Args({"--scale=1"}),
       [](const PreviewOptions& p) { EXPECT_TRUE(p.window.width == 320 && p.window.height == 240); }},
      {Args({"--window", "1024x768"}),
       [](const PreviewOptions& p) { EXPECT_TRUE(p.window.width == 1024 && p.window.height == 768); }},
      {Args({"--window=320X240"}),
       [](const PreviewOptions& p) { EXPECT_TRUE(p.window.width == 320 && p.window.height == 240); }},
      {Args({"--data", "/some/dir"}), [](const PreviewOptions& p) { EXPECT_EQ(p.dataDir, "/some/dir"); }},
      {Args({"--data=x y"}), [](const PreviewOptions& p) { EXPECT_EQ(p.dataDir, "x y"); }},
      {Args({"-h"}), [](const PreviewOptions& p) { EXPECT_TRUE(p.help); }},
      {Args({"--help"}), [](const PreviewOptions& p) { EXPECT_TRUE(p.help); }},
      {Args({"--version"}), [](const PreviewOptions& p) { EXPECT_TRUE(p.version); }},
      // Options after an argument-taking one are still options.
      {Args({"--data", "d", "--no-music", "--scale", "3"}),
       [](const PreviewOptions& p) {
         EXPECT_TRUE(p.dataDir == "d" && p.music == false && p.window.width == 960);
       }},
  };
  for (const Case& c : cases) {
    PreviewOptions p;
    ASSERT_TRUE(ParsePreviewOptions(c.args, p, error)) << c.args[1] << ": " << error;
    SCOPED_TRACE(c.args[1]);
    c.check(p);
  }
}

// ---- The configuration file ---------------------------------------------------

// The file's settings with these lines, and what was said about them.
struct Applied {
  PreviewOptions options;
  std::vector<std::string> complaints;
};
Applied Apply(const std::string& text) {
  Applied a;
  ApplyConfigText(text, "/c/preview.conf", a.options, a.complaints);
  return a;
}

TEST(ConfigFile, EachKeySetsWhatItsOptionDoes) {
  const Applied a = Apply(
      "# settings\n"
      "\n"
      "  fullscreen = yes\n"
      "integer=On\r\n"
      "music = no\n"
      "window = 1024x768\n"
      "data = /my data\n");
  EXPECT_TRUE(a.complaints.empty()) << a.complaints.front();
  EXPECT_TRUE(a.options.window.fullscreen);
  EXPECT_TRUE(a.options.window.integer);
  EXPECT_EQ(a.options.music, false);
  EXPECT_EQ(a.options.window.width, 1024);
  EXPECT_EQ(a.options.window.height, 768);
  EXPECT_EQ(a.options.dataDir, "/my data");
  // A later line wins, the size's two keys included; ask undoes an answer.
  const Applied later = Apply("scale = 3\nwindow = 800x600\nscale = 2\nmusic = yes\nmusic = ask\n");
  EXPECT_TRUE(later.complaints.empty());
  EXPECT_EQ(later.options.window.width, 640);
  EXPECT_FALSE(later.options.music.has_value());
}

TEST(ConfigFile, ABadLineIsReportedWithItsPlaceAndItsKeyKeepsTheDefault) {
  struct Case {
    const char* text;
    const char* complaint;
  };
  const Case cases[] = {
      {"fullscreen = maybe", " bad fullscreen 'maybe' (yes or no); the default stays"},
      {"integer =", " bad integer '' (yes or no); the default stays"},
      {"music = loud", " bad music 'loud' (yes, no or ask); the question is asked"},
      {"window = 800", " bad window '800' (WxH, at least 320x240); the default size stays"},
      {"window = 100x100", " bad window '100x100' (WxH, at least 320x240); the default size stays"},
      {"scale = 0", " bad scale '0' (a whole number from 1 to 16); the default size stays"},
      {"scale = two", " bad scale 'two' (a whole number from 1 to 16); the default size stays"},
      {"data = ", " bad data (an empty folder name); the usual places are searched"},
      {"colour = red", " unknown key 'colour', ignored"},
      {"--fullscreen", " not a 'key = value' line, ignored"},
      {"fullscreen", " not a 'key = value' line, ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every key set away from its default first: the bad line's key is back
    // at its default, the others keep theirs.
    const Applied a = Apply(
        std::string("fullscreen = yes\ninteger = yes\nmusic = yes\nscale = 2\ndata = d\n") + c.text + "\n");
    ASSERT_EQ(a.complaints.size(), 1u);
    EXPECT_EQ(a.complaints[0], std::string("preview: /c/preview.conf:6:") + c.complaint + "\n");
    // The key the line sets; none for a line that is not a setting.
    const std::string text = c.text;
    const std::string key = text.find('=') == std::string::npos ? "" : text.substr(0, text.find(' '));
    EXPECT_EQ(a.options.window.fullscreen, key != "fullscreen");
    EXPECT_EQ(a.options.window.integer, key != "integer");
    EXPECT_EQ(a.options.music.has_value(), key != "music");
    EXPECT_EQ(a.options.window.width, key == "window" || key == "scale" ? 960 : 640);
    EXPECT_EQ(a.options.dataDir, key == "data" ? "" : "d");
  }
}

TEST(ConfigFile, TheCommandLineOverridesTheFile) {
  PreviewOptions o;
  std::vector<std::string> complaints;
  ApplyConfigText("music = yes\nscale = 2\nfullscreen = yes\ndata = a\n", "f", o, complaints);
  std::string error;
  ASSERT_TRUE(ParsePreviewOptions(Args({"--no-music", "--window", "800x600", "--data", "b"}), o, error))
      << error;
  EXPECT_EQ(o.music, false);
  EXPECT_EQ(o.window.width, 800);
  EXPECT_TRUE(o.window.fullscreen);
  EXPECT_EQ(o.dataDir, "b");
}

TEST(ConfigFile, LivesInTheConfigurationHome) {
  EXPECT_EQ(ConfigFilePath("/x", "/home/u"), "/x/preview/preview.conf");
  EXPECT_EQ(ConfigFilePath(nullptr, "/home/u"), "/home/u/.config/preview/preview.conf");
  EXPECT_EQ(ConfigFilePath("", "/home/u"), "/home/u/.config/preview/preview.conf");
  EXPECT_EQ(ConfigFilePath("rel", "/home/u"), "/home/u/.config/preview/preview.conf");  // relative: ignored
  EXPECT_EQ(ConfigFilePath(nullptr, ""), "");
}

TEST(ConfigFile, ThePreviewProgramReadsItAndSaysWhatIsWrongWithIt) {
  TempDir dir;
  std::filesystem::create_directories("home/.config/preview");
  const std::string file = (dir.Path() / "home/.config/preview/preview.conf").string();
  WriteFile("home/.config/preview/preview.conf",
            {'d', 'a', 't', 'a', '=', 'n', 'o', 'w', 'h', 'e', 'r', 'e', '\n', 'x', '\n'});
  Outcome r = Launch("preview", "");
  EXPECT_EQ(r.exitCode, 18);
  EXPECT_EQ(r.err.rfind("preview: " + file +
                            ":2: not a 'key = value' line, ignored\n"
                            "preview: no data set in nowhere ",
                        0),
            0u)
      << r.err;
  r = Launch("preview", "--data elsewhere");
  EXPECT_NE(r.err.find("no data set in elsewhere "), std::string::npos) << r.err;
  // PREVIEW_DATA, set for the run, goes before the file's lasting choice.
  r = Launch("preview", "", "PREVIEW_DATA=there");
  EXPECT_NE(r.err.find("no data set in there (PREVIEW_DATA)"), std::string::npos) << r.err;
  // A file that cannot be read is said so; the program goes on.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  r = Launch("preview", "--data elsewhere");
  EXPECT_EQ(r.err.rfind("preview: cannot read " + file + ": Is a directory\n", 0), 0u) << r.err;
  EXPECT_EQ(r.exitCode, 18);
}

// What the program prints and returns, run as a user would.
struct ProgramCase {
  const char* program;
  const char* args;
  int exitCode;
  const char* firstLine;  // of stderr; for exit 0 the start of stdout
};

const ProgramCase kProgramCases[] = {
    {"preview", "--bogus", 2, "preview: unknown option --bogus"},
    {"preview", "-q", 2, "preview: unknown option -q"},
    {"preview", "-hq", 2, "preview: unknown option -q"},
    {"preview", "stray", 2, "preview: unexpected argument stray"},
    {"preview", "--scale", 2, "preview: --scale needs a value"},
    {"preview", "--window", 2, "preview: --window needs a value"},
    {"preview", "--data", 2, "preview: --data needs a value"},
    {"preview", "--scale 0", 2, "preview: bad --scale 0 (a whole number from 1 to 16)"},
    {"preview", "--scale 17", 2, "preview: bad --scale 17 (a whole number from 1 to 16)"},
    {"preview", "--scale 2x", 2, "preview: bad --scale 2x (a whole number from 1 to 16)"},
    {"preview", "--scale=-1", 2, "preview: bad --scale -1 (a whole number from 1 to 16)"},
    {"preview", "--window 800", 2, "preview: bad --window 800 (WxH, at least 320x240)"},
    {"preview", "--window 319x240", 2, "preview: bad --window 319x240 (WxH, at least 320x240)"},
    {"preview", "--window 800x239", 2, "preview: bad --window 800x239 (WxH, at least 320x240)"},
    {"preview", "--window x600", 2, "preview: bad --window x600 (WxH, at least 320x240)"},
    {"preview", "--window 800x600x2", 2, "preview: bad --window 800x600x2 (WxH, at least 320x240)"},
    {"preview", "--window 99999999999999999999x600", 2,
     "preview: bad --window 99999999999999999999x600 (WxH, at least 320x240)"},
    {"preview", "--window 800x600 --scale 2", 2, "preview: --window and --scale together"},
    {"preview", "--music --no-music", 2, "preview: --music and --no-music together"},
    {"preview", "--fullscreen=yes", 2, "preview: --fullscreen takes no value"},
    {"preview", "--version=2", 2, "preview: --version takes no value"},
    {"preview", "--data ''", 2, "preview: bad --data (an empty folder name)"},
    {"preview", "--data nowhere", 18,
     "preview: no data set in nowhere (no preview.gfx there); make one with: "
     "preview-mkdata DIR, then: preview --data DIR"},
    {"preview", "--version", 0, "preview " PREVIEW_VERSION},
    {"preview", "-h", 0, "usage: preview "},
    {"preview-capture", "--bogus", 2, "preview-capture: unknown option --bogus"},
    {"preview-capture", "--help=1", 2, "preview-capture: --help takes no value"},
    {"preview-capture", "-h", 0, "usage: preview-capture "},
    {"preview-capture", "--help", 0, "usage: preview-capture "},
    {"preview-capture", "--version", 0, "preview-capture " PREVIEW_VERSION},
    {"preview-mkdata", "", 2, "preview-mkdata: no OUTDIR given"},
    {"preview-mkdata", "a b", 2, "preview-mkdata: unexpected argument b"},
    {"preview-mkdata", "--bogus a", 2, "preview-mkdata: unknown option --bogus"},
    {"preview-mkdata", "-x a", 2, "preview-mkdata: unknown option -x"},
    {"preview-mkdata", "--help", 0, "usage: preview-mkdata "},
    {"preview-mkdata", "--version", 0, "preview-mkdata " PREVIEW_VERSION},
};

TEST(ProgramOptions, EveryBadOptionIsNamedThenTheUsageAndExit2) {
  TempDir dir;
  for (const ProgramCase& c : kProgramCases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    const Outcome r = Launch(c.program, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(r.out.rfind(c.firstLine, 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    EXPECT_EQ(r.out, "");
    if (c.exitCode == 2) {
      // The usage, as the second and last line.
      EXPECT_EQ(r.err.substr(r.err.find('\n') + 1).rfind(std::string("usage: ") + c.program + " ", 0), 0u)
          << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
  }
}

TEST(ProgramOptions, PreviewHelpNamesEveryOptionTheKeysAndTheExitCodes) {
  TempDir dir;
  const Outcome r = Launch("preview", "--help");
  ASSERT_EQ(r.exitCode, 0);
  for (const char* s : {"--music", "--no-music", "--fullscreen", "--window WxH", "--scale N", "--integer",
                        "--data DIR", "-h, --help", "--version", "Escape", "Alt+Enter", "F11", "Y, N",
                        "preview-mkdata DIR", "Exit codes", "preview.conf", "130"}) {
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
  }
  // Every code of the table that the program ends with has its line, with its meaning.
  for (const host::exit_code::Entry& e : host::exit_code::kTable) {
    if ((e.programs & host::exit_code::kPreview) == 0) continue;
    EXPECT_NE(r.out.find(std::string("\n  ") + e.code + " "), std::string::npos) << "exit code " << e.code;
    EXPECT_NE(r.out.find(e.meaning), std::string::npos) << "exit code " << e.code;
  }
  const Outcome capture = Launch("preview-capture", "--help");
  for (const char* s : {"--answer", "--key", "--speed", "--time-of-day", "--frames", "--out", "--text-screen",
                        "--until", "--audio", "--video", "--help", "--version"}) {
    EXPECT_NE(capture.out.find(s), std::string::npos) << s;
  }
  for (const host::exit_code::Entry& e : host::exit_code::kTable) {
    if ((e.programs & host::exit_code::kCapture) == 0) continue;
    EXPECT_NE(capture.out.find(std::string("\n  ") + e.code + " "), std::string::npos)
        << "exit code " << e.code;
  }
}

// The documentation's table is the program's: the same codes in the same
// order, each with its meaning and the programs that end with it.
TEST(ProgramOptions, TheDocumentedExitCodesAreTheTable) {
  std::string doc = ReadText(PREVIEW_SOURCE_DIR "/docs/terminal-and-exit-codes.md");
  doc.erase(0, doc.find("## Exit codes"));
  std::vector<std::string> rows;
  for (size_t at = doc.find("\n| "); at != std::string::npos; at = doc.find("\n| ", at + 1)) {
    const std::string row = doc.substr(at + 1, doc.find('\n', at + 1) - at - 1);
    if (row.rfind("| Code ", 0) != 0) rows.push_back(row);
  }
  std::vector<std::string> want;
  for (const host::exit_code::Entry& e : host::exit_code::kTable) {
    std::string who;
    if (e.programs == host::exit_code::kAll) {
      who = "all three";
    } else {
      for (const auto& [bit, name] : {std::pair{host::exit_code::kPreview, "`preview`"},
                                      std::pair{host::exit_code::kCapture, "`preview-capture`"},
                                      std::pair{host::exit_code::kMkdata, "`preview-mkdata`"}}) {
        if ((e.programs & bit) != 0) who += (who.empty() ? "" : ", ") + std::string(name);
      }
    }
    want.push_back(std::string("| ") + e.code + " | " + e.meaning + " | " + who + " |");
  }
  EXPECT_EQ(rows, want);
}

}  // namespace
