// The capture tool's outputs and the names the user gives them: an output
// never replaces the run's own data files nor another output, any legal
// name can be written, a folder moved during the run keeps no temporaries,
// and a streaming video's temporaries cannot be steered by names planted in
// the temporary folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "mod_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::ReadFile;
using testing_support::TempDir;
using Result = testing_support::RunResult;

constexpr const char* kCaptureProgram = PREVIEW_BIN_DIR "/preview-capture";

Result Capture(const std::string& args, const std::string& env = "") {
  return testing_support::RunCommand(env + " " PREVIEW_BIN_DIR "/preview-capture " + args);
}

bool HaveFfmpeg() {
  return std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
}

std::vector<std::string> HiddenIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
  }
  return names;
}

const char* const kDataFiles[] = {"preview.gfx", "preview1.sfx", "preview2.sfx", "preview3.sfx"};

// Refused before the show, with exit 2 and the reason, whatever the spelling
// of the name; the data set stays as it was.
TEST(OutputNames, AnOutputNamingAnInputOrAnotherOutputIsRefused) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  std::vector<std::vector<uint8_t>> before;
  for (const char* f : kDataFiles) before.push_back(ReadFile(f));
  fs::create_directories("sub");
  fs::create_symlink("preview3.sfx", "alias.wav");
  struct Case {
    const char* args;
    const char* said;
  };
  const Case cases[] = {
      {"--audio preview1.sfx", "--audio preview1.sfx is the run's data file preview1.sfx"},
      {"--video preview.gfx --video-format mkv", "is the run's data file preview.gfx"},
      {"--audio sub/../preview2.sfx", "is the run's data file preview2.sfx"},
      {"--audio alias.wav", "is the run's data file preview3.sfx"},
      {"--audio same.mkv --video same.mkv", "--video same.mkv is the same file as --audio same.mkv"},
      {"--audio new.wav --video sub/../new.wav --video-format mkv", "is the same file as --audio new.wav"},
      {"--audio ''", "bad --audio (an empty name)"},
      {"--video ''", "bad --video (an empty name)"},
      {"--frames 1 --out ''", "bad --out (an empty name)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Capture(std::string("--answer y --until 1 ") + c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("same.mkv"));
    EXPECT_FALSE(fs::exists("new.wav"));
  }
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ReadFile(kDataFiles[i]), before[i]) << kDataFiles[i];
  EXPECT_EQ(HiddenIn("."), std::vector<std::string>{});
  // A device takes any number of outputs.
  EXPECT_EQ(Capture("--answer y --until 1 --audio /dev/null").exitCode, 0);
}

// The longest name the system takes is written (its temporary is no longer
// than it); a name that can only be a folder's says so truly.
TEST(OutputNames, AnyLegalNameIsWrittenAndAFoldersNameIsSaidTruly) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  const std::string longest = std::string(251, 'w') + ".wav";  // 255 characters
  const std::string legal = std::string(240, 'l') + ".wav";    // 244 characters
  for (const std::string& name : {longest, legal}) {
    const Result r = Capture("--answer y --until 1 --audio " + name);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(name)) << name.size();
  }
  if (HaveFfmpeg()) {
    const std::string video = std::string(240, 'v') + ".mkv";
    const Result r = Capture("--answer y --until 1 --video " + video);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(video));
  }
  const Result r = Capture("--answer y --until 1 --audio show.wav/");
  EXPECT_EQ(r.exitCode, 74);
  EXPECT_EQ(r.err.find("Is a directory"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("show.wav/: there is no such folder"), std::string::npos) << r.err;
  EXPECT_EQ(HiddenIn("."), std::vector<std::string>{});
}

// /dev/stdout onto a pipe is a link only the kernel can follow: the sound is
// streamed into the pipe, as a shell's redirection would have it.
TEST(OutputNames, StandardOutputOntoAPipeTakesTheSound) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  Child capture({kCaptureProgram, "--answer", "y", "--until", "2", "--audio", "/dev/stdout"}, {}, "err.txt");
  capture.ReadUntil("no such text: read to the end", std::chrono::seconds(60));
  ASSERT_TRUE(capture.Wait(std::chrono::seconds(60)));
  EXPECT_EQ(capture.ExitCode(), 0) << testing_support::ReadText("err.txt");
  const size_t riff = capture.Output().find("RIFF");
  ASSERT_NE(riff, std::string::npos);
  EXPECT_EQ(capture.Output().compare(riff + 8, 4, "WAVE"), 0);
  EXPECT_GT(capture.Output().size() - riff, 30000u);  // two seconds of sound
}

// The output's folder renamed while the run writes into it: the output is
// made in it, under its new name, and no temporary is left there. The run
// is held at its end, before its outputs are put in place, by a frame that
// goes into a pipe of the test's own (the frames are all written first):
// the folder is renamed then, and the pipe read.
TEST(OutputNames, AFolderMovedDuringTheRunGetsItsOutput) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool needsFfmpeg;
  };
  const Case cases[] = {
      {"sound", {"--audio", "sub/show.wav"}, false},
      {"video", {"--video", "sub/show.mkv"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsFfmpeg && !HaveFfmpeg()) continue;
    TempDir dir;
    for (const char* name : kDataFiles) fs::copy_file(std::string(PREVIEW_DATA_DIR "/") + name, name);
    fs::create_directories("sub");
    fs::create_directories("gate");
    // The intro's picture, far larger than the pipe.
    ASSERT_EQ(::mkfifo("gate/frame-000105.png", 0600), 0);
    const int gate = ::open("gate/frame-000105.png", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int probe = ::open("gate/frame-000105.png", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(gate, 0);
    ASSERT_GE(probe, 0);
    ASSERT_GT(::fcntl(gate, F_SETPIPE_SZ, 4096), 0);
    std::vector<std::string> argv = {kCaptureProgram, "--answer", "n",     "--until", "3",
                                     "--frames",      "105",      "--out", "gate"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Child capture(argv, {}, "err.txt");
    // Full as the kernel sees it: the frame's writer waits on the test.
    bool full = false;
    for (int i = 0; i < 12000 && !full && capture.Running(); ++i) {
      pollfd room{probe, POLLOUT, 0};
      full = ::poll(&room, 1, 0) == 0;
      if (!full) capture.Wait(std::chrono::milliseconds(10));
    }
    ::close(probe);
    ASSERT_TRUE(full) << testing_support::ReadText("err.txt");
    fs::rename("sub", "moved");
    for (;;) {
      pollfd p{gate, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) break;
      char buf[65536];
      if (::read(gate, buf, sizeof buf) <= 0) break;  // the frame is complete
    }
    ::close(gate);
    ASSERT_TRUE(capture.Wait(std::chrono::seconds(300)));
    EXPECT_EQ(capture.ExitCode(), 0) << testing_support::ReadText("err.txt");
    EXPECT_TRUE(fs::is_regular_file(fs::path("moved") / fs::path(c.args.back()).filename()));
    EXPECT_EQ(HiddenIn("moved"), std::vector<std::string>{});
    EXPECT_EQ(HiddenIn("."), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists("sub"));
  }
}

// A video written in place keeps its picture and sound in a folder of its
// own: names planted in $TMPDIR where they once went, links into a pipe of
// the test's own, take nothing.
TEST(OutputNames, AStreamingVideosTemporariesCannotBeSteered) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  fs::create_directories("tmp");
  ASSERT_EQ(::mkfifo("trap", 0600), 0);
  const int trap = ::open("trap", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(trap, 0);
  const std::vector<std::string> planted = {"preview-capture-video.sound.wav",
                                            "preview-capture-video.picture.mkv",
                                            "preview-capture-video.sound.wav.trial"};
  for (const std::string& name : planted) fs::create_symlink(dir.Path() / "trap", dir.Path() / "tmp" / name);
  Child capture({kCaptureProgram, "--answer", "y", "--until", "1", "--video", "/dev/null"},
                {"TMPDIR=" + (dir.Path() / "tmp").string()}, "err.txt");
  ASSERT_TRUE(capture.Wait(std::chrono::seconds(120))) << "the run was held up";
  EXPECT_EQ(capture.ExitCode(), 0) << testing_support::ReadText("err.txt");
  char byte = 0;
  EXPECT_LE(::read(trap, &byte, 1), 0) << "something was written into the planted link";
  ::close(trap);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator("tmp")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = planted;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

}  // namespace

namespace {

// What the encoder is asked for, with ffmpeg stood in for by a script that
// keeps its arguments: above 1920x1080 its threads share a frame by slices
// and nothing is looked ahead, which bounds its memory (a frame of 7680x4320
// is a hundred megabytes; docs/capture-tool.md has the figures).
TEST(VideoEncoder, ALargePictureIsCodedWithBoundedMemory) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  fs::create_directories("bin");
  testing_support::WriteFile("bin/ffmpeg", [] {
    const std::string script =
        "#!/bin/sh\n"
        "printf '%s ' \"$@\" >> \"$FFMPEG_ARGS\"; echo >> \"$FFMPEG_ARGS\"\n"
        "case \" $* \" in *' -i - '*) cat > /dev/null ;; esac\n";
    return std::vector<uint8_t>(script.begin(), script.end());
  }());
  fs::permissions("bin/ffmpeg", fs::perms::owner_all);
  const std::string path = "PATH=" + (dir.Path() / "bin").string() + ":/usr/bin:/bin";
  for (const char* size : {"1440x1080", "7680x4320"}) {
    SCOPED_TRACE(size);
    const std::string args = (dir.Path() / (std::string(size) + ".txt")).string();
    const Result r = Capture(std::string("--answer n --until 0.1 --video v.mkv --video-size ") + size,
                             path + " FFMPEG_ARGS=" + args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The encoder is the run that reads raw pictures on its standard input.
    std::string encoder, line;
    std::istringstream runs(testing_support::ReadText(args));
    while (std::getline(runs, line)) {
      if (line.find("-i - ") != std::string::npos) encoder = line;
    }
    ASSERT_NE(encoder, "");
    const bool large = std::string(size) == "7680x4320";
    EXPECT_EQ(encoder.find("-threads 8 ") != std::string::npos, large) << encoder;
    EXPECT_EQ(encoder.find("-rc-lookahead 0 ") != std::string::npos, large) << encoder;
    EXPECT_EQ(encoder.find("sliced-threads=1") != std::string::npos, large) << encoder;
  }
}

}  // namespace
