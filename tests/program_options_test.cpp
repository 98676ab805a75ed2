// The command lines of preview, preview-capture and preview-mkdata: what each
// option sets, and what every bad one says, with its exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/exit_codes.h"
#include "host/sdl/preview_config.h"
#include "host/sdl/preview_options.h"
#include "preview_version.h"
#include "test_support.h"
#include "xvfb_support.h"

namespace {

using host::sdl::CommandLine;
using host::sdl::ConfigFilePath;
using host::sdl::MergedSettings;
using host::sdl::MergeSettings;
using host::sdl::ParseCommandLine;
using host::sdl::PreviewOptions;
using host::sdl::ReadConfigText;
using host::sdl::SettingsLayer;
using host::sdl::Slot;
using host::sdl::Source;
using testing_support::ReadText;
using testing_support::TempDir;
using Outcome = testing_support::RunResult;

// Runs a program of the build in the current folder with a home of its own.
// env: more NAME=VALUE settings. A run that hangs is cut off (exit 124).
Outcome Launch(const std::string& program, const std::string& args, const std::string& env = "") {
  // No display: a run that got past its options would not wait for a window.
  return testing_support::RunCommand(
      "env -u DISPLAY -u WAYLAND_DISPLAY -u PREVIEW_DATA -u PREVIEW_RENDER HOME=\"$PWD/home\" XDG_DATA_HOME= "
      "XDG_CONFIG_HOME= " +
      env + " timeout -k 5 60 " PREVIEW_BIN_DIR "/" + program + " " + args + " </dev/null");
}

void WriteFile(const std::string& name, const std::string& text) {
  testing_support::WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// The program's name goes first, as in argv, so a case's first option is at index 1. Args({})
// holds the name alone.
std::vector<std::string> Args(std::initializer_list<const char*> list) {
  std::vector<std::string> v = {"preview"};
  v.insert(v.end(), list.begin(), list.end());
  return v;
}

// The settings in force after the file's text, and the command line, with
// the environment empty.
struct Applied {
  MergedSettings merged;
  std::vector<std::string> complaints;
  const PreviewOptions& options() const { return merged.options; }
};
Applied Apply(const std::string& text, const std::vector<std::string>& args = {"preview"}) {
  Applied a;
  SettingsLayer file;
  ReadConfigText(text, "/c/preview.conf", file, a.complaints);
  CommandLine cl;
  std::string error;
  EXPECT_TRUE(ParseCommandLine(args, cl, error)) << error;
  a.merged = MergeSettings(file, {}, cl.settings);
  return a;
}

PreviewOptions Options(const std::vector<std::string>& args) {
  return Apply("", args).options();
}

TEST(PreviewOptions, EachOptionSetsWhatItSays) {
  const PreviewOptions o = Options(Args({}));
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
      // A switch and its --no- form: the later wins (an alias can be undone).
      {Args({"--music", "--no-music"}), [](const PreviewOptions& p) { EXPECT_EQ(p.music, false); }},
      {Args({"--fullscreen", "--integer"}),
       [](const PreviewOptions& p) { EXPECT_TRUE(p.window.fullscreen && p.window.integer); }},
      {Args({"--fullscreen", "--no-fullscreen", "--integer", "--no-integer"}),
       [](const PreviewOptions& p) { EXPECT_TRUE(!p.window.fullscreen && !p.window.integer); }},
      {Args({"--no-integer", "--integer"}), [](const PreviewOptions& p) { EXPECT_TRUE(p.window.integer); }},
      {Args({"--full"}), [](const PreviewOptions& p) { EXPECT_TRUE(p.window.fullscreen); }},  // abbreviated
      {Args({"--scale", "2"}),
       [](const PreviewOptions& p) { EXPECT_TRUE(p.window.width == 640 && p.window.height == 480); }},
      {Args({"--scale=1"}),
       [](const PreviewOptions& p) { EXPECT_TRUE(p.window.width == 320 && p.window.height == 240); }},
      {Args({"--scale", "2", "--scale", "3"}),
       [](const PreviewOptions& p) { EXPECT_EQ(p.window.width, 960); }},
      {Args({"--window", "1024x768"}),
       [](const PreviewOptions& p) { EXPECT_TRUE(p.window.width == 1024 && p.window.height == 768); }},
      {Args({"--window=320X240"}),
       [](const PreviewOptions& p) { EXPECT_TRUE(p.window.width == 320 && p.window.height == 240); }},
      {Args({"--data", "/some/dir"}), [](const PreviewOptions& p) { EXPECT_EQ(p.dataDir, "/some/dir"); }},
      {Args({"--data=x y"}), [](const PreviewOptions& p) { EXPECT_EQ(p.dataDir, "x y"); }},
      // Options after an argument-taking one are still options.
      {Args({"--data", "d", "--no-music", "--scale", "3"}),
       [](const PreviewOptions& p) {
         EXPECT_TRUE(p.dataDir == "d" && p.music == false && p.window.width == 960);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    c.check(Options(c.args));
  }
  struct Asked {
    const char* arg;
    bool CommandLine::*what;
  };
  for (const Asked& a :
       {Asked{"-h", &CommandLine::help}, Asked{"--help", &CommandLine::help},
        Asked{"--version", &CommandLine::version}, Asked{"--print-config", &CommandLine::printConfig},
        Asked{"--no-config", &CommandLine::noConfig}}) {
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(Args({a.arg}), cl, error)) << error;
    EXPECT_TRUE(cl.*a.what) << a.arg;
  }
  CommandLine cl;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(Args({"--config", "my.conf"}), cl, error)) << error;
  EXPECT_EQ(cl.configFile, "my.conf");
}

// ---- Where each setting comes from ------------------------------------------

TEST(Settings, DefaultsThenTheFileThenTheEnvironmentThenTheCommandLine) {
  SettingsLayer file, env;
  std::vector<std::string> complaints;
  ReadConfigText("fullscreen = yes\ninteger = yes\nmusic = no\nscale = 2\ndata = from-file\n", "f", file,
                 complaints);
  ASSERT_TRUE(complaints.empty());
  host::sdl::GiveSetting(5, "from-env", Source::kEnvironment, "PREVIEW_DATA", env);
  CommandLine cl;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(Args({"--no-fullscreen", "--window", "800x600"}), cl, error)) << error;

  struct Want {
    Slot slot;
    Source source;
    const char* where;
  };
  const MergedSettings m = MergeSettings(file, env, cl.settings);
  for (const Want& w : {Want{Slot::kFullscreen, Source::kCommandLine, "--no-fullscreen"},
                        Want{Slot::kInteger, Source::kFile, "f:2"}, Want{Slot::kMusic, Source::kFile, "f:3"},
                        Want{Slot::kSize, Source::kCommandLine, "--window"},
                        Want{Slot::kData, Source::kEnvironment, "PREVIEW_DATA"}}) {
    const host::sdl::Given& g = m.inForce[static_cast<size_t>(w.slot)];
    EXPECT_EQ(g.source, w.source) << w.where;
    EXPECT_EQ(g.where, w.where);
  }
  EXPECT_FALSE(m.options.window.fullscreen);  // the file's yes undone
  EXPECT_TRUE(m.options.window.integer);
  EXPECT_EQ(m.options.music, false);
  EXPECT_EQ(m.options.window.width, 800);
  EXPECT_EQ(m.options.dataDir, "from-env");
  // Without the environment the file's data; with nothing, the defaults.
  EXPECT_EQ(MergeSettings(file, {}, {}).options.dataDir, "from-file");
  const MergedSettings none = MergeSettings({}, {}, {});
  for (const host::sdl::Given& g : none.inForce) EXPECT_EQ(g.source, Source::kDefault);
  EXPECT_EQ(none.options.window.width, 960);
}

TEST(Settings, PrintConfigSaysWhatIsInForceAndWhereItCameFrom) {
  TempDir dir;
  std::filesystem::create_directories("home/.config/preview");
  const std::string file = (dir.Path() / "home/.config/preview/preview.conf").string();
  WriteFile("home/.config/preview/preview.conf", "# mine\nfullscreen = On\nscale = 2\nmusic = maybe\n");
  Outcome r = Launch("preview", "--print-config --window 800x600", "PREVIEW_DATA=/d");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "preview: " + file + ":4: bad music 'maybe' (yes, no or ask); the default stays\n");
  EXPECT_EQ(r.out, "# The settings in force; the configuration file: " + file + "\n# " + file +
                       ":2\n"
                       "fullscreen = yes\n"
                       "# default\n"
                       "integer = no\n"
                       "# default\n"
                       "music = ask\n"
                       "# the command line, --window\n"
                       "window = 800x600\n"
                       "# PREVIEW_DATA\n"
                       "data = /d\n");
  // What it prints is a configuration file that gives the same settings.
  WriteFile("copy.conf", r.out);
  const Outcome again = Launch("preview", "--print-config --config copy.conf");
  EXPECT_NE(again.out.find("# copy.conf:3\nfullscreen = yes\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("# copy.conf:9\nwindow = 800x600\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("# copy.conf:11\ndata = /d\n"), std::string::npos) << again.out;
  EXPECT_EQ(again.err, "");
  // --no-config reads none; --config names a file that must be there.
  r = Launch("preview", "--print-config --no-config");
  EXPECT_NE(r.out.find("the configuration file: none (--no-config)\n# default\nfullscreen = no\n"),
            std::string::npos)
      << r.out;
  r = Launch("preview", "--config nothing.conf");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "preview: cannot read nothing.conf: No such file or directory");
}

// ---- The configuration file ---------------------------------------------------

TEST(ConfigFile, EachKeySetsWhatItsOptionDoes) {
  const Applied a = Apply(
      "\xEF\xBB\xBF# settings, after the byte order mark an editor may write\n"
      "\n"
      "  fullscreen = yes\n"
      "integer=On\r\n"
      "music = no\n"
      "window = 1024x768\n"
      "data = /my data\n");
  EXPECT_TRUE(a.complaints.empty()) << a.complaints.front();
  EXPECT_TRUE(a.options().window.fullscreen);
  EXPECT_TRUE(a.options().window.integer);
  EXPECT_EQ(a.options().music, false);
  EXPECT_EQ(a.options().window.width, 1024);
  EXPECT_EQ(a.options().window.height, 768);
  EXPECT_EQ(a.options().dataDir, "/my data");
  // A later line wins, the size's two keys included; ask undoes an answer.
  const Applied later = Apply("scale = 3\nwindow = 800x600\nscale = 2\nmusic = yes\nmusic = ask\n");
  EXPECT_TRUE(later.complaints.empty());
  EXPECT_EQ(later.options().window.width, 640);
  EXPECT_FALSE(later.options().music.has_value());
  // The byte order mark before the first key.
  EXPECT_TRUE(Apply("\xEF\xBB\xBF"
                    "fullscreen = yes\n")
                  .options()
                  .window.fullscreen);
}

TEST(ConfigFile, ABadLineIsReportedWithItsPlaceAndItsKeyKeepsTheDefault) {
  struct Case {
    std::string text;
    const char* complaint;
  };
  const Case cases[] = {
      {"fullscreen = maybe", " bad fullscreen 'maybe' (yes or no); the default stays"},
      {"integer =", " bad integer '' (yes or no); the default stays"},
      {"music = loud", " bad music 'loud' (yes, no or ask); the default stays"},
      {"window = 800", " bad window '800' (WxH, at least 320x240); the default stays"},
      {"window = 100x100", " bad window '100x100' (WxH, at least 320x240); the default stays"},
      {"scale = 0", " bad scale '0' (a whole number from 1 to 16); the default stays"},
      {"scale = two", " bad scale 'two' (a whole number from 1 to 16); the default stays"},
      {"data = ", " bad data '' (an empty folder name); the default stays"},
      // Control bytes are written out: a NUL would end the line early, an
      // escape would speak to the terminal.
      {std::string("data = a\0b", 10), " bad data 'a\\x00b' (holds a control character); the default stays"},
      {"data = \x1b[2J", " bad data '\\x1b[2J' (holds a control character); the default stays"},
      {"colour = red", " unknown key 'colour', ignored"},
      {"--fullscreen", " not a 'key = value' line, ignored"},
      {"fullscreen", " not a 'key = value' line, ignored"},
      // A long value is shown only in part.
      {"scale = " + std::string(5000, '7'),
       " bad scale '777777777777777777777777777777777777777777777777777777777777...' (a whole number from 1 "
       "to 16); the default stays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    // Every key set away from its default first: the bad line's key is back
    // at its default, the others keep theirs.
    const Applied a =
        Apply("fullscreen = yes\ninteger = yes\nmusic = yes\nscale = 2\ndata = d\n" + c.text + "\n");
    ASSERT_EQ(a.complaints.size(), 1u);
    EXPECT_EQ(a.complaints[0], std::string("preview: /c/preview.conf:6:") + c.complaint + "\n");
    // The key the line sets; none for a line that is not a setting.
    const std::string key = c.text.find('=') == std::string::npos ? "" : c.text.substr(0, c.text.find(' '));
    EXPECT_EQ(a.options().window.fullscreen, key != "fullscreen");
    EXPECT_EQ(a.options().window.integer, key != "integer");
    EXPECT_EQ(a.options().music.has_value(), key != "music");
    EXPECT_EQ(a.options().window.width, key == "window" || key == "scale" ? 960 : 640);
    EXPECT_EQ(a.options().dataDir, key == "data" ? "" : "d");
  }
}

TEST(ConfigFile, ManyBadLinesGiveABoundedReport) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "junk\n";
  const Applied a = Apply(text + "fullscreen = yes\n");
  ASSERT_EQ(a.complaints.size(), host::sdl::kMaxConfigComplaints + 1);
  EXPECT_EQ(a.complaints[9], "preview: /c/preview.conf:10: not a 'key = value' line, ignored\n");
  EXPECT_EQ(a.complaints[10], "preview: /c/preview.conf: 90 more bad lines not shown\n");
  EXPECT_TRUE(a.options().window.fullscreen);  // the good lines among them still count
}

TEST(ConfigFile, TheCommandLineOverridesTheFile) {
  const Applied a = Apply("music = yes\nscale = 2\nfullscreen = yes\ninteger = yes\ndata = a\n",
                          Args({"--no-music", "--window", "800x600", "--data", "b", "--no-integer"}));
  EXPECT_EQ(a.options().music, false);
  EXPECT_EQ(a.options().window.width, 800);
  EXPECT_TRUE(a.options().window.fullscreen);
  EXPECT_FALSE(a.options().window.integer);
  EXPECT_EQ(a.options().dataDir, "b");
}

TEST(ConfigFile, LivesInTheConfigurationHome) {
  EXPECT_EQ(ConfigFilePath("/x", "/home/u"), "/x/preview/preview.conf");
  EXPECT_EQ(ConfigFilePath(nullptr, "/home/u"), "/home/u/.config/preview/preview.conf");
  EXPECT_EQ(ConfigFilePath("", "/home/u"), "/home/u/.config/preview/preview.conf");
  EXPECT_EQ(ConfigFilePath("rel", "/home/u"), "/home/u/.config/preview/preview.conf");  // relative: ignored
  // With neither folder known the result is an empty path, not one starting at the root.
  EXPECT_EQ(ConfigFilePath(nullptr, ""), "");
}

TEST(ConfigFile, ThePreviewProgramReadsItAndSaysWhatIsWrongWithIt) {
  TempDir dir;
  std::filesystem::create_directories("home/.config/preview");
  const std::string file = (dir.Path() / "home/.config/preview/preview.conf").string();
  WriteFile("home/.config/preview/preview.conf", "data=nowhere\nx\n");
  Outcome r = Launch("preview", "");
  EXPECT_EQ(r.exitCode, 18);
  // The bad data value is named by its file and line.
  EXPECT_EQ(r.err.rfind("preview: " + file +
                            ":2: not a 'key = value' line, ignored\n"
                            "preview: " +
                            file + ":1: data = nowhere: no data set in nowhere ",
                        0),
            0u)
      << r.err;
  r = Launch("preview", "--data elsewhere");
  EXPECT_NE(r.err.find("preview: no data set in elsewhere "), std::string::npos) << r.err;
  // PREVIEW_DATA, set for the run, goes before the file's lasting choice.
  r = Launch("preview", "", "PREVIEW_DATA=there");
  EXPECT_NE(r.err.find("no data set in there (PREVIEW_DATA)"), std::string::npos) << r.err;
  // A way of drawing that does not exist is said, with the ones that do.
  r = Launch("preview", "--data elsewhere", "PREVIEW_RENDER=junk");
  EXPECT_NE(r.err.find("preview: PREVIEW_RENDER=junk is not a way of drawing (cpu or gl); the usual "
                       "one is chosen\n"),
            std::string::npos)
      << r.err;
  // With a data set and no display the program ends with 69, and still
  // says what was wrong with the file.
  r = Launch("preview", std::string("--data ") + PREVIEW_DATA_DIR, "PREVIEW_RENDER=junk");
  EXPECT_EQ(r.exitCode, 69) << r.err;
  EXPECT_EQ(r.err.rfind("preview: " + file + ":2: not a 'key = value' line, ignored\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("PREVIEW_RENDER=junk is not a way"), std::string::npos) << r.err;
}

// Only a regular file of a sane size is read: anything else is one line
// and the program goes on, never waiting for a writer or reading without end.
TEST(ConfigFile, WhatIsNotASmallRegularFileIsRefusedUnread) {
  TempDir dir;
  std::filesystem::create_directories("home/.config/preview");
  const std::string file = (dir.Path() / "home/.config/preview/preview.conf").string();
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string why;
  };
  const Case cases[] = {
      {"a pipe with no writer", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
       "not a regular file, ignored"},
      {"a device without end", [&] { std::filesystem::create_symlink("/dev/zero", file); },
       "not a regular file, ignored"},
      {"a folder", [&] { std::filesystem::create_directory(file); }, "Is a directory"},
      {"8 MB of junk",
       [&] {
         std::string junk;
         while (junk.size() < 8 << 20) junk += "junk 7\n";
         WriteFile("home/.config/preview/preview.conf", junk);
       },
       "larger than 64 KiB, ignored"},
      {"one line of 1 MB", [&] { WriteFile("home/.config/preview/preview.conf", std::string(1 << 20, 'x')); },
       "larger than 64 KiB, ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file);
    c.make();
    const Outcome r = Launch("preview", "--data elsewhere");
    EXPECT_EQ(r.exitCode, 18) << r.err.substr(0, 300);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "preview: cannot read " + file + ": " + c.why + "\n")
        << r.err.substr(0, 300);
    EXPECT_EQ(r.err.find("preview: ", 1), r.err.find("preview: no data set")) << r.err.substr(0, 300);
    EXPECT_LT(r.err.size(), 1000u);
    // The pipe was neither written to nor replaced.
    if (std::string(c.what) == "a pipe with no writer") {
      EXPECT_TRUE(std::filesystem::is_fifo(file));
    }
  }
  // A NUL in one line does not cut off what is said about the next.
  std::filesystem::remove_all(file);
  WriteFile("home/.config/preview/preview.conf", std::string("co\0lour = r\nsize = 2\n", 20));
  const Outcome r = Launch("preview", "--data elsewhere");
  EXPECT_NE(r.err.find(":1: unknown key 'co\\x00lour', ignored\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(":2: unknown key 'size', ignored\n"), std::string::npos) << r.err;
}

// The docs' table of keys is the one the program reads them by.
TEST(ConfigFile, TheDocumentedKeysAreTheSettingsTable) {
  const std::string doc = ReadText(PREVIEW_SOURCE_DIR "/docs/configuration.md");
  const std::string begin =
      "<!-- keys: made from the settings table, see tests/program_options_test.cpp -->\n";
  const size_t from = doc.find(begin);
  ASSERT_NE(from, std::string::npos);
  const size_t to = doc.find("<!-- end of keys -->", from);
  EXPECT_EQ(doc.substr(from + begin.size(), to - from - begin.size()), host::sdl::ConfigKeysTable());
}

// The show's text may end inside a line (the question, then Escape): the
// program ends it, so the shell's prompt starts a line of its own.
TEST(Conventions, TheConsoleTextEndsWithALineEnd) {
  if (!testing_support::HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb";
  testing_support::Xvfb x;
  ASSERT_FALSE(x.Display().empty());
  TempDir dir;
  for (const char* f : testing_support::kDataFiles) {
    std::filesystem::copy_file(std::string(PREVIEW_DATA_DIR) + "/" + f, f);
  }
  const Outcome r = testing_support::RunCommand(
      "printf '\\033' | env -u PREVIEW_DATA HOME=\"$PWD/home\" XDG_DATA_HOME= XDG_CONFIG_HOME= DISPLAY=" +
      x.Display() + " SDL_AUDIODRIVER=dummy timeout -k 5 60 " PREVIEW_BIN_DIR "/preview --data \"$PWD\"");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string end = "(Y/N) ?Senseless abort ! WHY ???\n";
  EXPECT_EQ(r.out.substr(r.out.size() < end.size() ? 0 : r.out.size() - end.size()), end) << r.out;
}

// The exit codes --help promises, each reached by the program as a user runs
// it where that can be done from outside; the rest need a fault inside the
// machine and are reached by the suites named beside them.
TEST(Conventions, EveryExitCodeOfTheHelpIsReached) {
  if (!testing_support::HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb";
  testing_support::Xvfb x;
  ASSERT_FALSE(x.Display().empty());
  TempDir dir;
  std::filesystem::create_directories("set");
  std::filesystem::create_directories("short");
  std::filesystem::create_directories("missing");
  for (const char* f : testing_support::kDataFiles) {
    for (const char* to : {"set", "short", "missing"}) {
      std::filesystem::copy_file(std::string(PREVIEW_DATA_DIR) + "/" + f, std::string(to) + "/" + f);
    }
  }
  std::filesystem::resize_file("short/preview1.sfx", std::filesystem::file_size("short/preview1.sfx") - 1);
  std::filesystem::remove("missing/preview3.sfx");
  struct Case {
    int code;
    const char* input;  // piped to stdin
    const char* args;
    bool display;
  };
  const Case cases[] = {
      {0, "", "--version", false},   {1, "\\033", "--data set", true}, {2, "", "--bogus", false},
      {4, "", "--data short", true}, {18, "", "--data missing", true}, {69, "", "--data set", false},
      {100, "", "--data set", true},  // the input ends at the question
  };
  std::set<std::string> reached;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string display = c.display ? "DISPLAY=" + x.Display() : "";
    const Outcome r =
        testing_support::RunCommand(std::string("printf '") + c.input +
                                    "' | env -u DISPLAY -u PREVIEW_DATA HOME=\"$PWD/home\" XDG_DATA_HOME= " +
                                    "XDG_CONFIG_HOME= SDL_AUDIODRIVER=dummy " + display +
                                    " timeout -k 5 60 " PREVIEW_BIN_DIR "/preview " + c.args);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    reached.insert(std::to_string(c.code));
  }
  // Reached with a fault injected or a signal sent, elsewhere in the suite.
  const std::set<std::string> elsewhere = {
      "3",      // never on these machines: the check's table, startup_test
      "5",      // a read-only data file: StartupChecks.ReadOnlyFileIsARunTimeError
      "7",      // a slow machine: StartupChecks.SpeedThresholds
      "29",     // console and file writes that fail: StartupFaults, FileFaults
      "30",     // reads that fail: FileFaults
      "70",     // an exception inside the program: no way in from outside
      "71",     // the X server killed: RealHostTest
      "75",     // the module file held by another run: module_lock_test
      "101",    // a short write: FileFaults
      "103",    // a file not open: FileFaults
      "203",    // no memory for a buffer: the heap's tests
      "128+n",  // SIGINT, SIGTERM, SIGHUP: RealHostTest
  };
  const Outcome help = Launch("preview", "--help");
  const std::string table = help.out.substr(help.out.find("\nExit codes:\n"));
  for (const host::exit_code::Entry& e : host::exit_code::kTable) {
    if ((e.programs & host::exit_code::kPreview) == 0) continue;
    ASSERT_NE(table.find(std::string("\n  ") + e.code + " "), std::string::npos) << e.code;
    EXPECT_TRUE(reached.count(e.code) + elsewhere.count(e.code) == 1) << "exit code " << e.code;
  }
}

// Every option the README, the docs and the manual pages' extra text name is
// one a program of ours takes (or another tool's, named here), and every key
// they show in a configuration line is one the file takes.
TEST(Conventions, EveryDocumentedOptionAndKeyExists) {
  TempDir dir;
  std::set<std::string> known;
  auto addOptions = [&](const std::string& text) {
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
      // --name, never a dash of a markdown table's rule or inside a word.
      const auto before = static_cast<unsigned char>(at == 0 ? ' ' : text[at - 1]);
      if (at + 2 >= text.size() || !std::islower(static_cast<unsigned char>(text[at + 2])) ||
          std::isalnum(before) || before == '-') {
        continue;
      }
      size_t end = at + 2;
      while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) ||
                                   std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
        ++end;
      }
      if (end > at + 2) known.insert(text.substr(at, end - at));
    }
  };
  for (const char* program : {"preview", "preview-capture", "preview-mkdata"})
    addOptions(Launch(program, "--help").out);
  // Our scripts' options, from their usage lines.
  for (const char* script : {"scripts/setup.sh", "scripts/web.sh", "scripts/fresh_debian_test.sh"}) {
    const std::string text = ReadText(std::string(PREVIEW_SOURCE_DIR) + "/" + script);
    for (size_t at = text.find("usage:"); at != std::string::npos; at = text.find("usage:", at + 1)) {
      addOptions(text.substr(at, text.find('\n', at) - at));
    }
  }
  const std::set<std::string> othersTools = {
      "--install",
      "--prefix",
      "--build",   // cmake
      "--preset",  // cmake
      "--test-dir",
      "--output-on-failure",  // ctest
      "--gtest",              // a test program: --gtest_filter
      "--no-net",
      "--pedantic",                 // appstreamcli
      "--variant",                  // debootstrap
      "--require-valid-signature",  // dpkg-source
      "--dry-run",                  // clang-format
      "--benchmark",                // Google Benchmark's --benchmark_...
      "--no-",                      // the prose's "its --no- form"
  };
  std::vector<std::string> docs = {"README.md",
                                   "NEWS.md",
                                   "HACKING.md",
                                   "packaging/preview.h2m",
                                   "packaging/preview-capture.h2m",
                                   "packaging/preview-mkdata.h2m"};
  for (const auto& e : std::filesystem::directory_iterator(std::string(PREVIEW_SOURCE_DIR) + "/docs")) {
    if (e.path().extension() == ".md") docs.push_back("docs/" + e.path().filename().string());
  }
  for (const std::string& doc : docs) {
    std::string text = ReadText(std::string(PREVIEW_SOURCE_DIR) + "/" + doc);
    // roff writes a dash as \-
    for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
    std::set<std::string> named;
    std::swap(known, named);
    addOptions(text);
    std::swap(known, named);
    for (const std::string& option : named) {
      EXPECT_TRUE(known.count(option) + othersTools.count(option) > 0) << doc << " names " << option;
    }
    // "    key = value" lines, as in the configuration file's examples.
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = text.substr(start, end - start);
      const size_t eq = line.find(" = ");
      if (line.rfind("    ", 0) != 0 || eq == std::string::npos) continue;
      const std::string key = line.substr(line.find_first_not_of(' '), eq - line.find_first_not_of(' '));
      if (key.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) continue;
      bool found = false;
      for (const host::sdl::Setting& setting : host::sdl::kSettings) found = found || key == setting.name;
      EXPECT_TRUE(found) << doc << " shows the key " << key;
    }
  }
}

// What the program prints and returns, run as a user would.
struct ProgramCase {
  const char* program;
  // Pasted into a shell command as it stands, so the shell splits and unquotes it: "a b" becomes
  // two arguments and '' an empty one.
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
    {"preview", "--scale 2 --window 800x600", 2, "preview: --scale and --window together"},
    {"preview", "--config a --no-config", 2, "preview: --config and --no-config together"},
    {"preview", "--config ''", 2, "preview: bad --config (an empty file name)"},
    {"preview", "--no-fullscreen=1", 2, "preview: --no-fullscreen takes no value"},
    {"preview", "--no-scale", 2, "preview: unknown option --no-scale"},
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
    // Help and version go to stdout and leave stderr empty. The checks after this block are for
    // failures, where it is the other way round.
    if (c.exitCode == 0) {
      EXPECT_EQ(r.out.rfind(c.firstLine, 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
      continue;
    }
    // A failure's first line must match in full, while a success is compared by its beginning
    // only.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    EXPECT_EQ(r.out, "");
    // Only a wrong command line brings the usage. A missing data set, code 18, does not.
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
