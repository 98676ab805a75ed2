// Runs the capture tool as a user would, in a folder with a small data set.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mod_fixture.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Text(const std::string& file) {
  const std::vector<uint8_t> b = ReadFile(file);
  return std::string(b.begin(), b.end());
}

Result Capture(const std::string& args, const std::string& env = "") {
  const std::string cmd = env + " " PREVIEW_BIN_DIR "/preview-capture " + args + " >stdout.txt 2>stderr.txt";
  const int status = std::system(cmd.c_str());
  Result r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Text("stdout.txt");
  r.err = Text("stderr.txt");
  return r;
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
  bool rgb8 = false;  // stored as 8-bit RGB, no alpha, no palette
  std::vector<uint8_t> rgb;
};

Png ReadPng(const std::string& path) {
  Png p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  p.width = image.width;
  p.height = image.height;
  p.rgb8 = image.format == PNG_FORMAT_RGB;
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
    EXPECT_TRUE(p.rgb8) << name;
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

TEST(CaptureRun, UnwritableOutputEndsTheRunWithAMessage) {
  TempDir dir;
  testing_support::WriteBlankDataSet();
  testing_support::WriteFile("notadir", {1});
  const Result r = Capture("--frames 0 --out notadir");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("notadir"), std::string::npos);
}

TEST(CaptureVideo, SaysSoWhenFfmpegIsMissing) {
  TempDir dir;
  testing_support::WriteBlankDataSet();
  const Result r = Capture("--video show.mp4", "PATH=/nonexistent");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("ffmpeg"), std::string::npos);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  EXPECT_FALSE(std::filesystem::exists("show.mp4"));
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
    const std::string streams = Text("probe.txt");
    EXPECT_NE(streams.find("video,140"), std::string::npos) << streams;  // every frame, none twice
    EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
  }
}

}  // namespace
