// Where preview finds its data set: the current folder, --data, the user's
// copy of the installed set (made, kept, renewed), or a message saying where
// it looked.
#include "host/sdl/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using host::sdl::ChooseDataDir;
using host::sdl::DataDirChoice;
using host::sdl::DataDirPlaces;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const char* const kFiles[] = {"preview.gfx", "preview1.sfx", "preview2.sfx", "preview3.sfx"};

// A small stand-in set: each file its own size and bytes.
void MakeSet(const fs::path& dir, uint8_t fill, size_t extra = 0) {
  fs::create_directories(dir);
  for (size_t i = 0; i < 4; ++i) {
    WriteFile((dir / kFiles[i]).string(), std::vector<uint8_t>(100 + 10 * i + extra, fill));
  }
}

bool SameSet(const fs::path& a, const fs::path& b) {
  for (const char* f : kFiles) {
    if (ReadFile((a / f).string()) != ReadFile((b / f).string())) return false;
  }
  return true;
}

class DataDirTest : public ::testing::Test {
 protected:
  DataDirTest() {
    places_.current = (dir_.Path() / "here").string();
    places_.userDir = (dir_.Path() / "home/.local/share/preview").string();
    places_.installed = {(dir_.Path() / "prefix/share/preview").string(),
                         (dir_.Path() / "usr/share/preview").string()};
    fs::create_directories(places_.current);
  }
  fs::path User() const { return places_.userDir; }
  fs::path Installed(size_t i = 0) const { return places_.installed[i]; }

  TempDir dir_;
  DataDirPlaces places_;
};

// A folder named on purpose (--data, PREVIEW_DATA, the configuration file's
// key) goes before the folder the program is started in, and is held to it.
TEST_F(DataDirTest, DataComesFirstThenTheCurrentFolderThenTheUsersCopy) {
  MakeSet(Installed(), 1);
  MakeSet(dir_.Path() / "given", 2);
  EXPECT_EQ(ChooseDataDir("", places_).dir, User().string());
  EXPECT_EQ(ChooseDataDir((dir_.Path() / "given").string(), places_).dir, (dir_.Path() / "given").string());
  MakeSet(places_.current, 3);
  DataDirChoice c = ChooseDataDir((dir_.Path() / "given").string(), places_);
  EXPECT_EQ(c.dir, (dir_.Path() / "given").string());
  EXPECT_EQ(c.notice, "");
  EXPECT_EQ(c.error, "");
  c = ChooseDataDir((dir_.Path() / "missing").string(), places_);
  EXPECT_EQ(c.dir, "");
  EXPECT_NE(c.error.find("no data set in " + (dir_.Path() / "missing").string()), std::string::npos)
      << c.error;
  places_.variable = (dir_.Path() / "missing").string();
  EXPECT_EQ(ChooseDataDir("", places_).dir, "");
  places_.variable.clear();
  EXPECT_EQ(ChooseDataDir("", places_).dir, places_.current);
}

TEST_F(DataDirTest, DataWithoutASetThereIsAnErrorNotAFallBack) {
  MakeSet(Installed(), 1);
  const DataDirChoice c = ChooseDataDir((dir_.Path() / "empty").string(), places_);
  EXPECT_EQ(c.dir, "");
  EXPECT_NE(c.error.find("no data set in " + (dir_.Path() / "empty").string()), std::string::npos) << c.error;
  EXPECT_NE(c.error.find("preview-mkdata DIR"), std::string::npos) << c.error;
  EXPECT_FALSE(fs::exists(User())) << "no copy is made when --data names the set";
}

TEST_F(DataDirTest, TheUsersCopyIsMadeFromTheInstalledSetWhichStaysUntouched) {
  MakeSet(Installed(1), 4);  // only the second place holds a set
  // Installed files are read-only to the user; the copy must be writable.
  for (const char* f : kFiles) fs::permissions(Installed(1) / f, fs::perms::owner_read);
  const DataDirChoice c = ChooseDataDir("", places_);
  EXPECT_EQ(c.dir, User().string());
  EXPECT_EQ(c.error, "");
  ASSERT_TRUE(SameSet(User(), Installed(1)));
  for (const char* f : kFiles) {
    EXPECT_NE(fs::status(User() / f).permissions() & fs::perms::owner_write, fs::perms::none) << f;
    EXPECT_FALSE(fs::exists(User() / (std::string(f) + ".part"))) << f;
  }
  // A copy at rest is the installed set again (the show blanks what it
  // writes): one damaged in place, at the same size, is renewed after a notice.
  WriteFile((User() / "preview1.sfx").string(), std::vector<uint8_t>(110, 9));
  const DataDirChoice damaged = ChooseDataDir("", places_);
  EXPECT_NE(damaged.notice.find("differs from the installed one"), std::string::npos) << damaged.notice;
  EXPECT_TRUE(SameSet(User(), Installed(1)));
  EXPECT_EQ(ChooseDataDir("", places_).notice, "");
  // A missing file is put back without a word.
  fs::remove(User() / "preview3.sfx");
  EXPECT_EQ(ChooseDataDir("", places_).notice, "");
  EXPECT_TRUE(fs::exists(User() / "preview3.sfx"));
}

TEST_F(DataDirTest, ACopyOfOtherSizesIsReplacedAfterANotice) {
  MakeSet(User(), 7, 5);
  MakeSet(Installed(), 1);
  const DataDirChoice c = ChooseDataDir("", places_);
  EXPECT_EQ(c.dir, User().string());
  EXPECT_NE(c.notice.find("differs from the installed one"), std::string::npos) << c.notice;
  EXPECT_EQ(std::count(c.notice.begin(), c.notice.end(), '\n'), 1) << c.notice;
  EXPECT_TRUE(SameSet(User(), Installed()));
}

TEST_F(DataDirTest, AnUpgradedInstalledSetOfTheSameSizesReplacesTheCopy) {
  MakeSet(Installed(), 1);
  ASSERT_EQ(ChooseDataDir("", places_).dir, User().string());
  MakeSet(Installed(), 2);  // a new version: other bytes, the same sizes
  const DataDirChoice c = ChooseDataDir("", places_);
  EXPECT_EQ(std::count(c.notice.begin(), c.notice.end(), '\n'), 1) << c.notice;
  EXPECT_TRUE(SameSet(User(), Installed()));
}

// Links planted where the copy's temporaries used to go are never followed,
// and many first starts at once make one whole copy.
TEST_F(DataDirTest, TheCopyIsMadeExclusivelyAndOneRunAtATime) {
  MakeSet(Installed(), 1);
  fs::create_directories(User());
  WriteFile((dir_.Path() / "victim").string(), {'v'});
  for (const char* f : kFiles)
    fs::create_symlink(dir_.Path() / "victim", User() / (std::string(f) + ".part"));
  std::vector<pid_t> runs;
  fs::remove_all(User() / "preview1.sfx");
  for (int i = 0; i < 16; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const DataDirChoice c = ChooseDataDir("", places_);
      ::_exit(c.dir == User().string() && c.error.empty() ? 0 : 1);
    }
    runs.push_back(pid);
  }
  int failed = 0;
  for (pid_t pid : runs) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(SameSet(User(), Installed()));
  EXPECT_EQ(ReadFile((dir_.Path() / "victim").string()), std::vector<uint8_t>{'v'});
  for (const char* f : kFiles) EXPECT_FALSE(fs::is_symlink(User() / f)) << f;
}

// A link planted at a data file's own name is replaced by the file, never
// written through: neither when it leads elsewhere nor when what it leads to
// holds the installed bytes (the show writes its module headers into the copy).
TEST_F(DataDirTest, ALinkAtADataFilesNameIsReplacedNeverWrittenThrough) {
  MakeSet(Installed(), 1);
  ASSERT_EQ(ChooseDataDir("", places_).dir, User().string());
  const fs::path victim = dir_.Path() / "victim";
  WriteFile(victim.string(), {'v'});
  const fs::path twin = dir_.Path() / "twin.sfx";
  fs::copy_file(Installed() / "preview3.sfx", twin);
  struct Planted {
    const char* name;
    fs::path target;
  };
  const Planted planted[] = {{"preview2.sfx", victim},
                             {"preview1.sfx", Installed() / "preview1.sfx"},
                             {"preview3.sfx", twin},
                             {"preview.gfx", dir_.Path() / "nothing-there"}};
  for (const Planted& p : planted) {
    fs::remove(User() / p.name);
    fs::create_symlink(p.target, User() / p.name);
  }
  ::chmod((Installed() / "preview1.sfx").c_str(), 0444);
  struct stat before {};
  ASSERT_EQ(::stat((Installed() / "preview1.sfx").c_str(), &before), 0);
  const DataDirChoice c = ChooseDataDir("", places_);
  EXPECT_EQ(c.dir, User().string()) << c.error;
  for (const Planted& p : planted) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(User() / p.name))) << p.name;
    EXPECT_NE(fs::status(User() / p.name).permissions() & fs::perms::owner_write, fs::perms::none) << p.name;
  }
  EXPECT_TRUE(SameSet(User(), Installed()));
  EXPECT_EQ(ReadFile(victim.string()), std::vector<uint8_t>{'v'});
  EXPECT_FALSE(fs::exists(dir_.Path() / "nothing-there"));
  struct stat after {};
  ASSERT_EQ(::stat((Installed() / "preview1.sfx").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode) << "the installed file is left as it was";
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// An install under the prefix ~/.local puts the installed set where the
// user's copy would go: the copy is then made beside it, never the same files.
TEST_F(DataDirTest, ASetInstalledInTheUsersFolderIsNotItsOwnCopy) {
  places_.installed = {(dir_.Path() / "installed-link").string()};
  MakeSet(User(), 1);
  fs::create_symlink(User(), places_.installed[0]);  // another spelling of the same folder
  const DataDirChoice c = ChooseDataDir("", places_);
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.dir, (User() / "copy").string());
  EXPECT_TRUE(SameSet(User() / "copy", User()));
  // A damaged copy is noticed and renewed from the installed files.
  WriteFile((User() / "copy/preview2.sfx").string(), std::vector<uint8_t>(120, 9));
  EXPECT_NE(ChooseDataDir("", places_).notice.find("differs"), std::string::npos);
  EXPECT_TRUE(SameSet(User() / "copy", User()));
}

// A copy that cannot be made says why, in the system's words.
TEST_F(DataDirTest, ACopyThatCannotBeMadeKeepsItsReason) {
  MakeSet(Installed(), 1);
  fs::create_directories(User() / "preview2.sfx");
  DataDirChoice c = ChooseDataDir("", places_);
  EXPECT_EQ(c.dir, "");
  EXPECT_NE(c.error.find("preview2.sfx to " + User().string() + "/preview2.sfx: Is a directory\n"),
            std::string::npos)
      << c.error;
  EXPECT_EQ(c.error.find("Success"), std::string::npos) << c.error;
  fs::remove(User() / "preview2.sfx");
  ASSERT_EQ(::mkfifo((User() / "preview2.sfx").c_str(), 0600), 0);
  c = ChooseDataDir("", places_);  // a pipe is neither waited on nor replaced
  EXPECT_NE(c.error.find("is a device, a pipe or a socket, not a file"), std::string::npos) << c.error;
  EXPECT_TRUE(fs::is_fifo(User() / "preview2.sfx"));
  fs::remove(User() / "preview2.sfx");
  // A full disk: a small file system of the test's own (as root).
  const fs::path small = dir_.Path() / "small";
  fs::create_directories(small);
  if (std::system(("mount -t tmpfs -o size=64k tmpfs " + small.string() + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  places_.userDir = (small / "preview").string();
  MakeSet(Installed(), 1, 20000);
  c = ChooseDataDir("", places_);
  std::system(("umount " + small.string()).c_str());
  EXPECT_NE(c.error.find(": No space left on device\n"), std::string::npos) << c.error;
}

TEST_F(DataDirTest, WithNoHomeTheInstalledSetIsNamedNotMissed) {
  MakeSet(Installed(), 1);
  places_.userDir.clear();
  const DataDirChoice c = ChooseDataDir("", places_);
  EXPECT_EQ(c.dir, "");
  EXPECT_EQ(c.error.find("no data set found"), std::string::npos) << c.error;
  EXPECT_NE(c.error.find(Installed().string()), std::string::npos) << c.error;
  EXPECT_NE(c.error.find("HOME"), std::string::npos) << c.error;
}

TEST_F(DataDirTest, DataAndPreviewDataSayTheRealReason) {
  const std::string tooLong = "/" + std::string(5000, 'd');
  DataDirChoice c = ChooseDataDir(tooLong, places_);
  EXPECT_NE(c.error.find("(File name too long)"), std::string::npos) << c.error.substr(5000);
  c = ChooseDataDir((dir_.Path() / "nowhere").string(), places_);
  EXPECT_NE(c.error.find("(no preview.gfx there)"), std::string::npos) << c.error;
  // $PREVIEW_DATA is --data when --data is not given.
  MakeSet(dir_.Path() / "env", 6);
  places_.variable = (dir_.Path() / "env").string();
  EXPECT_EQ(ChooseDataDir("", places_).dir, places_.variable);
  places_.variable = (dir_.Path() / "nowhere").string();
  c = ChooseDataDir("", places_);
  EXPECT_NE(c.error.find("(PREVIEW_DATA)"), std::string::npos) << c.error;
  MakeSet(dir_.Path() / "given", 2);
  EXPECT_EQ(ChooseDataDir((dir_.Path() / "given").string(), places_).dir, (dir_.Path() / "given").string());
}

// The places from the environment: $PREVIEW_DATA, then the user's copy, and
// the installed sets beside the program, in $XDG_DATA_DIRS, then the build's.
TEST(DataDirEnvironment, PreviewDataAndXdgDataDirsAreHonoured) {
  ::setenv("PREVIEW_DATA", "/some/set", 1);
  ::setenv("XDG_DATA_DIRS", "/opt/a/:relative:/opt/b", 1);
  DataDirPlaces p = host::sdl::DataDirPlacesFromEnvironment();
  EXPECT_EQ(p.variable, "/some/set");
  ASSERT_GE(p.installed.size(), 3u);
  EXPECT_EQ(p.installed[1], "/opt/a/preview");
  EXPECT_EQ(p.installed[2], "/opt/b/preview");
  ::unsetenv("PREVIEW_DATA");
  ::unsetenv("XDG_DATA_DIRS");
  p = host::sdl::DataDirPlacesFromEnvironment();
  EXPECT_EQ(p.variable, "");
  EXPECT_NE(std::find(p.installed.begin(), p.installed.end(), "/usr/share/preview"), p.installed.end());
  EXPECT_NE(std::find(p.installed.begin(), p.installed.end(), "/usr/local/share/preview"), p.installed.end());
}

TEST_F(DataDirTest, AUsersSetIsUsedWhenNoneIsInstalled) {
  MakeSet(User(), 7, 5);
  EXPECT_EQ(ChooseDataDir("", places_).dir, User().string());
}

TEST_F(DataDirTest, NothingFoundSaysWhereItLookedAndHowToMakeOne) {
  const DataDirChoice c = ChooseDataDir("", places_);
  EXPECT_EQ(c.dir, "");
  for (const std::string& place :
       {places_.current, places_.userDir, places_.installed[0], places_.installed[1]}) {
    EXPECT_NE(c.error.find(place), std::string::npos) << place << " in: " << c.error;
  }
  EXPECT_NE(c.error.find("preview-mkdata DIR"), std::string::npos) << c.error;
  EXPECT_EQ(std::count(c.error.begin(), c.error.end(), '\n'), 1) << c.error;
}

// The program itself, installed under a prefix of its own and started from
// an unrelated folder: the user's copy is made beside no display (exit 69
// comes after the search), and with no set anywhere it says so (exit 18).
TEST(DataDirProgram, AnInstalledProgramFindsItsSetFromAnywhere) {
  TempDir dir;
  const fs::path prefix = dir.Path() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::copy_file(PREVIEW_BIN_DIR "/preview", prefix / "bin/preview");
  fs::create_directories(dir.Path() / "elsewhere");
  auto run = [&](const std::string& env, const std::string& args = "") {
    const std::string cmd = "cd " + (dir.Path() / "elsewhere").string() +
                            " && env -u DISPLAY -u WAYLAND_DISPLAY " + env + " " +
                            (prefix / "bin/preview").string() + " " + args + " </dev/null >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // No installed set of the machine's own may be found either.
  const std::string home =
      "HOME=" + (dir.Path() / "home").string() + " XDG_DATA_HOME= XDG_DATA_DIRS=/nonexistent";
  EXPECT_EQ(run(home), 18);
  const std::vector<uint8_t> err = ReadFile((dir.Path() / "elsewhere/err.txt").string());
  EXPECT_NE(std::string(err.begin(), err.end()).find("no data set found"), std::string::npos);

  MakeSet(prefix / "share/preview", 5);
  const fs::path xdg = dir.Path() / "xdg";
  EXPECT_EQ(run("XDG_DATA_HOME=" + xdg.string()), 69);
  EXPECT_TRUE(SameSet(xdg / "preview", prefix / "share/preview"));

  // Started in a folder that holds a set, a --data or a data key without
  // one is an error naming it, not a reason to play the folder's.
  MakeSet(dir.Path() / "elsewhere", 6);
  const fs::path config = dir.Path() / "config";
  fs::create_directories(config / "preview");
  WriteFile((config / "preview/preview.conf").string(),
            {'d', 'a', 't', 'a', '=', '/', 'n', 'o', 'n', 'e', '\n'});
  for (const auto& [env, args] :
       {std::pair<std::string, std::string>{"XDG_CONFIG_HOME=/nonexistent", "--data /none"},
        {"XDG_CONFIG_HOME=" + config.string(), ""}}) {
    SCOPED_TRACE(env + " " + args);
    EXPECT_EQ(run(env + " " + home, args), 18);
    const std::vector<uint8_t> said = ReadFile((dir.Path() / "elsewhere/err.txt").string());
    EXPECT_NE(std::string(said.begin(), said.end()).find("no data set in /none"), std::string::npos);
  }
}

}  // namespace
