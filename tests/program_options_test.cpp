// The command lines of preview, preview-capture and preview-mkdata: what each
// option sets, and what every bad one says, with its exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sdl/preview_options.h"
#include "preview_version.h"
#include "test_support.h"

namespace {

using host::sdl::ParsePreviewOptions;
using host::sdl::PreviewOptions;
using testing_support::ReadText;
using testing_support::TempDir;
using Outcome = testing_support::RunResult;

// Runs a program of the build in the current folder with a home of its own.
Outcome Launch(const std::string& program, const std::string& args) {
  // No display: a run that got past its options would not wait for a window.
  return testing_support::RunCommand(
      "env -u DISPLAY -u WAYLAND_DISPLAY HOME=\"$PWD/home\" XDG_DATA_HOME= " PREVIEW_BIN_DIR "/" + program +
      " " + args + " </dev/null");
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
  for (const char* s : {"--music",      "--no-music",
                        "--fullscreen", "--window WxH",
                        "--scale N",    "--integer",
                        "--data DIR",   "-h, --help",
                        "--version",    "Escape",
                        "Alt+Enter",    "F11",
                        "Y, N",         "preview-mkdata DIR",
                        "Exit codes",   "  0 ",
                        "  1 ",         "  2 ",
                        "18",           "69",
                        "130"}) {
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
  }
  const Outcome capture = Launch("preview-capture", "--help");
  for (const char* s : {"--answer", "--key", "--speed", "--time-of-day", "--frames", "--out", "--text-screen",
                        "--until", "--audio", "--video", "--help", "--version"}) {
    EXPECT_NE(capture.out.find(s), std::string::npos) << s;
  }
}

}  // namespace
