// Where preview finds its data set: the current folder, --data, the user's
// copy of the installed set (made, kept, renewed), or a message saying where
// it looked.
#include "host/sdl/data_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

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

TEST_F(DataDirTest, TheCurrentFolderComesFirstThenDataThenTheUsersCopy) {
  MakeSet(Installed(), 1);
  MakeSet(dir_.Path() / "given", 2);
  EXPECT_EQ(ChooseDataDir("", places_).dir, User().string());
  EXPECT_EQ(ChooseDataDir((dir_.Path() / "given").string(), places_).dir, (dir_.Path() / "given").string());
  MakeSet(places_.current, 3);
  const DataDirChoice c = ChooseDataDir((dir_.Path() / "given").string(), places_);
  EXPECT_EQ(c.dir, places_.current);
  EXPECT_EQ(c.notice, "");
  EXPECT_EQ(c.error, "");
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
  // A copy the show has written into (same sizes) is the user's and is kept.
  WriteFile((User() / "preview1.sfx").string(), std::vector<uint8_t>(110, 9));
  EXPECT_EQ(ChooseDataDir("", places_).notice, "");
  EXPECT_EQ(ReadFile((User() / "preview1.sfx").string()), std::vector<uint8_t>(110, 9));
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
  auto run = [&](const std::string& env) {
    const std::string cmd = "cd " + (dir.Path() / "elsewhere").string() +
                            " && env -u DISPLAY -u WAYLAND_DISPLAY " + env + " " +
                            (prefix / "bin/preview").string() + " </dev/null >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::string home = "HOME=" + (dir.Path() / "home").string() + " XDG_DATA_HOME=";
  EXPECT_EQ(run(home), 18);
  const std::vector<uint8_t> err = ReadFile((dir.Path() / "elsewhere/err.txt").string());
  EXPECT_NE(std::string(err.begin(), err.end()).find("no data set found"), std::string::npos);

  MakeSet(prefix / "share/preview", 5);
  const fs::path xdg = dir.Path() / "xdg";
  EXPECT_EQ(run("XDG_DATA_HOME=" + xdg.string()), 69);
  EXPECT_TRUE(SameSet(xdg / "preview", prefix / "share/preview"));
}

}  // namespace
