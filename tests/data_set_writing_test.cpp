// preview-mkdata replacing a data set in place: the four files change
// together or not at all, whatever happens while they are written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const char* const kNames[4] = {"preview.gfx", "preview1.sfx", "preview2.sfx", "preview3.sfx"};

struct Result {
  int status = 0;  // as waitpid gives it
  std::string err;
};

Result Mkdata(const std::string& args, const std::string& env = "") {
  const std::string cmd = env + " " PREVIEW_BIN_DIR "/preview-mkdata " + args + " 2>err.txt";
  Result r;
  r.status = std::system(cmd.c_str());
  const std::vector<uint8_t> err = ReadFile("err.txt");
  r.err.assign(err.begin(), err.end());
  return r;
}

// An old set the tool is about to replace: recognisable bytes in every file.
std::array<std::vector<uint8_t>, 4> WriteOldSet(const std::string& dir) {
  std::array<std::vector<uint8_t>, 4> old;
  for (size_t i = 0; i < 4; ++i) {
    old[i].assign(5000 + i, static_cast<uint8_t>(0xA0 + i));
    WriteFile(dir + "/" + kNames[i], old[i]);
  }
  return old;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The signal that ended the program (the shell reports one as 128 + n).
int KilledBy(int status) {
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return WIFEXITED(status) && WEXITSTATUS(status) > 128 ? WEXITSTATUS(status) - 128 : 0;
}

const std::string kShim = std::string("LD_PRELOAD=") + PREVIEW_FAULT_SHIM;

TEST(DataSetWriting, AnEmptyOrUnusableFolderIsAUsageError) {
  TempDir dir;
  WriteFile("afile", {1});
  // A folder not there yet is made (see output_path_test), not refused.
  for (const char* args : {"''", "afile", "set extra"}) {
    const Result r = Mkdata(args);
    ASSERT_TRUE(WIFEXITED(r.status)) << args;
    EXPECT_EQ(WEXITSTATUS(r.status), 2) << args;
    EXPECT_NE(r.err.find("usage: preview-mkdata"), std::string::npos) << args << ": " << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists("set"));
}

TEST(DataSetWriting, AFullDiskNamesTheFileAndTheReasonAndLeavesTheOldSet) {
  TempDir dir;
  std::filesystem::create_directory("set");
  const auto old = WriteOldSet("set");
  const Result r = Mkdata("set", kShim + " PREVIEW_FAULT_FULL=preview2.sfx:12288");
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 74);
  EXPECT_EQ(r.err, "preview-mkdata: cannot write set/preview2.sfx: No space left on device\n");
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ReadFile(std::string("set/") + kNames[i]), old[i]) << kNames[i];
  EXPECT_EQ(Entries("set"), std::vector<std::string>(kNames, kNames + 4));  // no temporaries left
}

TEST(DataSetWriting, AKillWhileWritingLeavesTheOldSet) {
  TempDir dir;
  std::filesystem::create_directory("set");
  const auto old = WriteOldSet("set");
  const Result r = Mkdata("set", kShim + " PREVIEW_FAULT_KILL=preview3.sfx:1");
  ASSERT_EQ(KilledBy(r.status), SIGKILL);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ReadFile(std::string("set/") + kNames[i]), old[i]) << kNames[i];
}

// Ctrl+C or SIGTERM while the files are written waits for the whole new set.
TEST(DataSetWriting, AStopSignalWhileWritingEndsWithTheWholeNewSet) {
  TempDir dir;
  std::filesystem::create_directory("set");
  WriteOldSet("set");
  const Result r = Mkdata("set", kShim + " PREVIEW_FAULT_STOP=preview1.sfx:1");
  ASSERT_EQ(KilledBy(r.status), SIGTERM);
  for (const char* name : kNames) {
    EXPECT_EQ(ReadFile(std::string("set/") + name), ReadFile(std::string(PREVIEW_DATA_DIR "/") + name))
        << name;
  }
  EXPECT_EQ(Entries("set"), std::vector<std::string>(kNames, kNames + 4));
}

}  // namespace
