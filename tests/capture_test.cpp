// Runs the capture tool as a user would, in a folder with a small data set.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "driver/demo.h"
#include "host/frame_rgb.h"
#include "host/virtual/virtual_host.h"
#include "mod_fixture.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::ReadText;
using testing_support::TempDir;
using Result = testing_support::RunResult;

constexpr const char* kCaptureProgram = PREVIEW_BIN_DIR "/preview-capture";

Result Capture(const std::string& args, const std::string& env = "") {
  return testing_support::RunCommand(env + " " + kCaptureProgram + " " + args);
}

TEST(CaptureOptions, BadCommandLinesGiveOneLineOfUsageAndExit2) {
  TempDir dir;
  const char* cases[] = {
      "--bogus 1",
      "stray",
      "--speed",
      "--speed 0x",
      "--speed 70000",
      "--speed 12abc",
      "--speed -1",
      "--key 5",
      "--key 5:ctrl",
      "--key x:esc",
      "--key 5:f11",
      "--key 5:f0",
      "--key -2:esc",
      "--frames 1-",
      "--frames 5-3",
      "--frames 1,,2",
      "--frames 3",
      "--out shots",
      "--frames a --out shots",
      "--time-of-day 24:00:00.00",
      "--time-of-day 12:60:00.00",
      "--time-of-day 1:00:00.00",
      "--time-of-day 12:00:00.100",
      "--until abc",
      "--until -1",
      "--answer",
      // The credits repeat until Escape: a run past the question needs an end.
      "--answer y",
      "--answer n --key 5:q",
      "--answer ynq --audio show.wav",
  };
  for (const char* args : cases) {
    const Result r = Capture(args);
    EXPECT_EQ(r.exitCode, 2) << args;
    // One line naming the problem, then the usage.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << args << ": " << r.err;
    EXPECT_EQ(r.err.find("preview-capture: "), 0u) << args;
    EXPECT_NE(r.err.find("\nusage: preview-capture"), std::string::npos) << args;
    EXPECT_EQ(r.out, "") << args;
  }
  const Result endless = Capture("--answer y");
  EXPECT_NE(endless.err.find("the credits repeat until Escape"), std::string::npos) << endless.err;
}

TEST(CaptureRun, ExitCodeAndConsoleAreTheProgramsOwn) {
  TempDir dir;
  testing_support::WriteBlankDataSet();
  struct Case {
    const char* args;
    int exitCode;
    const char* shown;  // UTF-8 on stdout
  };
  const Case cases[] = {
      {"--answer '\\e'", 1, "DO YOU WANNA HEAR SB-MUSIC (Y/N) ?"},
      {"--speed 0x700", 7, ""},                                      // hex: score 700, too slow
      {"--speed 1792", 7, ""},                                       // the same number in decimal
      {"--speed 0x649 --answer n --key 12:esc", 0, "\u2554\u2550"},  // end screen box, in UTF-8
      {"--answer x", 100, "Runtime error 100 at "},                  // no more keys: end of input
      {"", 100, "Runtime error 100 at "},                            // no answer: input ended at once
      {"--answer 'y\\e'", 0, "\u2554\u2550"},  // an Escape typed ahead ends the show at the title words
  };
  for (const Case& c : cases) {
    const Result r = Capture(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.args << "\n" << r.out;
  }
  std::filesystem::remove("preview2.sfx");
  EXPECT_EQ(Capture("").exitCode, 18);
}

struct Png {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  bool indexed = false;  // stored with a palette, no alpha
  std::vector<uint8_t> rgb;
};

Png ReadPng(const std::string& path) {
  Png p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  p.width = image.width;
  p.height = image.height;
  p.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 && (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  p.ok = png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return p;
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}

TEST(CaptureRun, WritesFramesAsPngAndTheSoundtrackAsWav) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  const std::string args = "--answer y --frames 0,400-402,9999 --out shots --audio show.wav --until 10";
  const Result r = Capture(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("DO YOU WANNA HEAR SB-MUSIC (Y/N) ?"), std::string::npos);
  for (const char* name : {"frame-000000.png", "frame-000400.png", "frame-000401.png", "frame-000402.png"}) {
    const Png p = ReadPng(std::string("shots/") + name);
    ASSERT_TRUE(p.ok) << name;
    EXPECT_TRUE(p.indexed) << name;
    EXPECT_EQ(p.width, 320u);
    EXPECT_EQ(p.height, 200u);
  }
  EXPECT_FALSE(std::filesystem::exists("shots/frame-009999.png"));  // after the end of the run
  EXPECT_FALSE(std::filesystem::exists("shots/frame-000399.png"));
  const Png text = ReadPng("shots/frame-000000.png");  // the question, in text mode
  EXPECT_EQ(*std::max_element(text.rgb.begin(), text.rgb.end()), 0);

  const std::vector<uint8_t> wav = ReadFile("show.wav");
  ASSERT_EQ(wav.size(), 44u + 2 * 80000u);  // 10 s at 8000 Hz
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(Le(wav, 4, 4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le(wav, 20, 2), 1u);     // PCM
  EXPECT_EQ(Le(wav, 22, 2), 1u);     // mono
  EXPECT_EQ(Le(wav, 24, 4), 8000u);  // rate
  EXPECT_EQ(Le(wav, 34, 2), 16u);    // bits
  EXPECT_EQ(Le(wav, 40, 4), 160000u);
  int peak = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    peak = std::max(peak, std::abs(int(static_cast<int16_t>(Le(wav, i, 2)))));
  }
  EXPECT_GT(peak, 5000);

  // The same options again: the same bytes.
  std::filesystem::rename("show.wav", "first.wav");
  std::filesystem::rename("shots", "first");
  ASSERT_EQ(Capture(args).exitCode, 0);
  EXPECT_EQ(ReadFile("show.wav"), ReadFile("first.wav"));
  EXPECT_EQ(ReadFile("shots/frame-000401.png"), ReadFile("first/frame-000401.png"));
  // The module files are blank again.
  const std::vector<uint8_t> module = ReadFile("preview1.sfx");
  EXPECT_EQ(std::count(module.begin(), module.begin() + 1083, 0), 1083);
}

// Frames go out as palette PNGs written on several threads: each must show
// exactly the colours of the frame as every machine shows it, whatever the
// palette does (the intro, the title words' fades, the fire).
TEST(CaptureRun, FramePngsShowEachFramesColoursExactly) {
  TempDir dir;
  for (const auto& e : std::filesystem::directory_iterator(PREVIEW_DATA_DIR)) {
    std::filesystem::copy_file(e.path(), e.path().filename());
  }
  const std::vector<uint64_t> frames = {0, 300, 2000, 2600, 9400, 9401};
  ASSERT_EQ(Capture("--answer n --until 135 --frames 0,300,2000,2600,9400-9401 --out shots").exitCode, 0);
  host::VirtualHostOptions o;
  o.answer = "n";
  o.consoleToStdout = false;
  o.until = 135ull * host::kNsPerSecond;
  o.wantFrame = [&frames](uint64_t n) { return std::find(frames.begin(), frames.end(), n) != frames.end(); };
  int compared = 0;
  o.onFrame = [&compared](uint64_t n, const host::IndexedFrame& f) {
    static uint8_t rgb[320 * 200 * 3];
    host::FrameToRgb(f, rgb);
    char name[40];
    std::snprintf(name, sizeof name, "shots/frame-%06llu.png", static_cast<unsigned long long>(n));
    const Png p = ReadPng(name);
    ASSERT_TRUE(p.ok) << name;
    ASSERT_EQ(p.rgb.size(), sizeof rgb);
    EXPECT_TRUE(std::equal(p.rgb.begin(), p.rgb.end(), rgb)) << name;
    ++compared;
  };
  host::VirtualHost vh(o);
  const host::ScopedHost hostScope(vh);
  RunProgram();
  EXPECT_EQ(compared, static_cast<int>(frames.size()));
}

// Files of the folder that a failed or cut-short capture could leave: the
// temporaries are hidden, dot-named.
std::vector<std::string> Hidden(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

bool HeadersBlank() {
  for (const char* name : {"preview1.sfx", "preview2.sfx", "preview3.sfx"}) {
    const std::vector<uint8_t> m = ReadFile(name);
    if (m.size() < 1083 || std::count(m.begin(), m.begin() + 1083, 0) != 1083) return false;
  }
  return true;
}

const std::string kShim = std::string("LD_PRELOAD=") + PREVIEW_FAULT_SHIM;

TEST(CaptureOutputs, AFailedOutputIsOneLineWithPathAndReasonAndLeavesNothingBehind) {
  struct Case {
    const char* what;
    std::string args;
    std::string env;
    const char* said;    // on stderr after "preview-capture: cannot write "
    bool beforeTheShow;  // found out before the question is asked
  };
  const Case cases[] = {
      {"a frame path that is a folder", "--answer y --until 3 --frames 100-102 --out shots", "",
       "shots/frame-000101.png: Is a directory", false},
      {"an output folder that is a file", "--answer y --until 3 --frames 1 --out notadir", "", "notadir",
       true},
      {"a sound file in a missing folder", "--answer y --until 3 --audio gone/show.wav", "",
       "gone/show.wav: No such file or directory", true},
      {"a sound file that is a folder", "--answer y --until 3 --audio shots", "", "shots: Is a directory",
       true},
      {"a full disk under the sound file", "--answer y --until 3 --audio show.wav",
       kShim + " PREVIEW_FAULT_FULL=show.wav:12288", "show.wav: No space left on device", false},
      {"a video without ffmpeg", "--answer y --until 3 --video show.mp4", "PATH=/nonexistent",
       "show.mp4: needs ffmpeg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    mod_fixture::WriteMusicDataSet();
    std::filesystem::create_directories("shots/frame-000101.png");
    testing_support::WriteFile("notadir", {1});
    testing_support::WriteFile("show.wav", {'o', 'l', 'd'});
    const Result r = Capture(c.args, c.env);
    EXPECT_EQ(r.exitCode, 74) << r.err;
    EXPECT_EQ(r.err.rfind(std::string("preview-capture: cannot write ") + c.said, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out.empty(), c.beforeTheShow) << r.out;
    EXPECT_TRUE(HeadersBlank());
    EXPECT_EQ(Hidden("."), std::vector<std::string>{});
    EXPECT_EQ(Hidden("shots"), std::vector<std::string>{});
    EXPECT_EQ(ReadText("show.wav"), "old");  // a file is replaced only by a complete one
  }
}

TEST(CaptureOutputs, AVideoThatFfmpegCannotMakeIsRefusedBeforeTheShow) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  const Result r = Capture("--answer y --until 3 --video show.nosuchformat");
  EXPECT_EQ(r.exitCode, 74);
  EXPECT_EQ(r.err.rfind("preview-capture: cannot write show.nosuchformat: ", 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Hidden("."), std::vector<std::string>{});
}

// An encoder that takes a few frames and dies, as ffmpeg does on a full disk.
TEST(CaptureOutputs, AnEncoderThatDiesEndsTheRunWithItsReasonAndNoPartialVideo) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  std::filesystem::create_directories("bin");
  testing_support::WriteFile("bin/ffmpeg", [] {
    const std::string script =
        "#!/bin/sh\n"
        "case \"$*\" in *lavfi*) exit 0;; esac\n"  // the trial before the show
        "head -c 400000 > /dev/null\n"
        "echo 'No space left on device' >&2\n"
        "exit 1\n";
    return std::vector<uint8_t>(script.begin(), script.end());
  }());
  std::filesystem::permissions("bin/ffmpeg", std::filesystem::perms::owner_all);
  const Result r = Capture("--answer y --until 5 --video show.mp4", "PATH=$PWD/bin:$PATH");
  EXPECT_EQ(r.exitCode, 74);
  EXPECT_NE(r.err.find("preview-capture: cannot write show.mp4: ffmpeg: No space left on device\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists("show.mp4"));
  EXPECT_EQ(Hidden("."), std::vector<std::string>{});
  EXPECT_TRUE(HeadersBlank());
}

// SIGTERM between a header's restore and its blanking (just before the
// blanking opens the file): the run ends as a window close would, with the
// module files blank, no temporaries and 128 + 15.
TEST(CaptureSignals, AStopInsideTheHeaderWindowLeavesTheModuleFilesBlank) {
  for (const char* module : {"preview1.sfx", "preview2.sfx"}) {
    SCOPED_TRACE(module);
    TempDir dir;
    mod_fixture::WriteMusicDataSet();
    const Result r = Capture("--answer y --key 150:esc --frames 0-100 --out shots --audio show.wav",
                             kShim + " PREVIEW_FAULT_SIGNAL=" + module + ":3");
    EXPECT_EQ(r.exitCode, 143) << r.err;
    EXPECT_TRUE(HeadersBlank());
    EXPECT_FALSE(std::filesystem::exists("show.wav"));
    EXPECT_EQ(Hidden("."), std::vector<std::string>{});
    EXPECT_EQ(Hidden("shots"), std::vector<std::string>{});
  }
}

// A stop signal at any moment of a long capture (here about a second in,
// wherever that falls): 128 + n, no video, no sound file, no temporary, the
// module files blank.
TEST(CaptureSignals, EachStopSignalEndsTheRunWithItsCodeAndNothingHalfWritten) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    mod_fixture::WriteMusicDataSet();
    // The test's own child, signalled by a handle that names it alone, once
    // the run is under way (its question asked, its outputs open).
    testing_support::Child capture(
        {kCaptureProgram, "--answer", "y", "--key", "200:esc", "--video", "show.mp4", "--audio", "show.wav"});
    ASSERT_TRUE(capture.Started());
    ASSERT_TRUE(capture.ReadUntil("(Y/N) ?", std::chrono::seconds(60))) << capture.Output();
    capture.Signal(sig);
    ASSERT_TRUE(capture.Wait(std::chrono::seconds(60)));
    EXPECT_EQ(capture.ExitCode(), 128 + sig);
    EXPECT_FALSE(std::filesystem::exists("show.mp4"));
    EXPECT_FALSE(std::filesystem::exists("show.wav"));
    EXPECT_EQ(Hidden("."), std::vector<std::string>{});
    EXPECT_TRUE(HeadersBlank());
  }
}

// Frames up to an end time inside a wait are the show's own, the same as in
// a longer run, and none is written twice.
TEST(CaptureRun, AnEndInsideAWaitKeepsTheShowsFrames) {
  TempDir dir;
  // The real pictures: the intro is on screen at 1.5 s.
  for (const char* name : {"preview.gfx", "preview1.sfx", "preview2.sfx", "preview3.sfx"}) {
    std::filesystem::copy_file(std::string(PREVIEW_DATA_DIR "/") + name, name);
  }
  ASSERT_EQ(Capture("--answer n --until 1.5 --frames 100-110 --out cut").exitCode, 0);
  ASSERT_EQ(Capture("--answer n --until 3 --frames 100-110 --out full").exitCode, 0);
  for (int n = 100; n <= 104; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "/frame-%06d.png", n);
    EXPECT_TRUE(ReadFile(std::string("cut") + name) == ReadFile(std::string("full") + name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists("cut/frame-000105.png"));  // scanned out after the end
  const Png last = ReadPng("cut/frame-000104.png");
  EXPECT_GT(*std::max_element(last.rgb.begin(), last.rgb.end()), 0);
}

TEST(CaptureVideo, WritesPicturesAndSoundWithAProgressLine) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  const Result r = Capture("--answer y --until 2 --video show.mkv");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GT(std::filesystem::file_size("show.mkv"), 1000u);
  EXPECT_NE(r.err.find("frames 140, emulated 2.0 s"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists("show.mkv.picture.mkv"));
  EXPECT_FALSE(std::filesystem::exists("show.mkv.sound.wav"));
  const std::string probe =
      "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv=p=0 show.mkv "
      ">probe.txt 2>&1";
  if (std::system(probe.c_str()) == 0) {
    const std::string streams = ReadText("probe.txt");
    EXPECT_NE(streams.find("video,140"), std::string::npos) << streams;  // every frame, none twice
    EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
  }
}

}  // namespace
