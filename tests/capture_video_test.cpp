// The capture tool's videos, decoded back by ffmpeg: the picture the window
// would show, crisp to the single VGA pixel; the frames of a 60 Hz display;
// a container that streams into a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/sharp_scale.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::ReadText;
using testing_support::TempDir;
using Result = testing_support::RunResult;

Result Capture(const std::string& args) {
  return testing_support::RunCommand(PREVIEW_BIN_DIR "/preview-capture " + args);
}

bool HaveFfmpeg() {
  return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

void CopyDataSet() {
  for (const auto& e : std::filesystem::directory_iterator(PREVIEW_DATA_DIR)) {
    std::filesystem::copy_file(e.path(), e.path().filename());
  }
}

std::vector<uint8_t> ReadPngRgb(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> rgb;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
  png_image_free(&image);
  return rgb;
}

// A frame of the tool's PNGs as the window scales it to width x height (4:3).
std::vector<uint8_t> SharpScaled(const std::vector<uint8_t>& rgb, int width, int height) {
  std::vector<uint32_t> src(320 * 200);
  for (size_t i = 0; i < src.size(); ++i) {
    src[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  host::SharpScaler scaler;
  scaler.Fit(width, height);
  std::vector<uint32_t> dst(static_cast<size_t>(width) * height);
  scaler.Scale(src.data(), dst.data(), static_cast<size_t>(width));
  std::vector<uint8_t> out(dst.size() * 3);
  for (size_t i = 0; i < dst.size(); ++i) {
    out[3 * i] = static_cast<uint8_t>(dst[i] >> 16);
    out[3 * i + 1] = static_cast<uint8_t>(dst[i] >> 8);
    out[3 * i + 2] = static_cast<uint8_t>(dst[i]);
  }
  return out;
}

// Frame n of a video as RGB, converted back with the matrix it was made with.
std::vector<uint8_t> DecodeFrame(const std::string& video, int n, const std::string& extraFilter = "") {
  const std::string cmd = "ffmpeg -v error -y -i " + video + " -vf \"select=eq(n\\," + std::to_string(n) +
                          ")" + extraFilter +
                          ",scale=in_color_matrix=bt709:in_range=tv\" -vframes 1 -f rawvideo -pix_fmt rgb24 "
                          "decoded.rgb";
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadFile("decoded.rgb");
}

// The share of pixels that any component misses by more than 12 of 255:
// the encoder's rounding leaves a few along the edges of a crisp picture
// (0.3 % at 1440x1080, 1.3 % at 640x480 here), colour at half resolution
// 5.6 %, a smooth enlargement 9 %.
double ShareOff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1.0;
  size_t off = 0;
  for (size_t i = 0; i < a.size(); i += 3) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int{a[i + c]} - int{b[i + c]}));
    if (worst > 12) ++off;
  }
  const size_t pixels = a.size() / 3;
  return static_cast<double>(off) / static_cast<double>(pixels);
}

// Encodes a raw RGB picture through ffmpeg with a filter and back: the
// pictures a less careful export would give.
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& rgb, int width, int height,
                               const std::string& filter) {
  testing_support::WriteFile("expected.rgb", rgb);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string cmd = "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " + size +
                          " -i expected.rgb -vf \"" + filter + "\" -f rawvideo -pix_fmt rgb24 -s " + size +
                          " roundtrip.rgb";
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadFile("roundtrip.rgb");
}

TEST(CaptureVideo, BadVideoOptionsGiveOneLineOfUsageAndExit2) {
  TempDir dir;
  const std::string video = "--answer n --video show.mkv ";
  const std::string cases[] = {
      video + "--video-size",
      video + "--video-size 1440",
      video + "--video-size 1440x",
      video + "--video-size x1080",
      video + "--video-size 1440X1080",
      video + "--video-size 1441x1080",
      video + "--video-size 1440x1081",
      video + "--video-size 318x240",
      video + "--video-size 320x198",
      video + "--video-size 7682x4320",
      video + "--video-size 1440x1080x2",
      video + "--video-size -1440x1080",
      video + "--video-size 99999999999999999999x1080",
      video + "--video-rate 50",
      video + "--video-rate 70.086",
      video + "--video-rate 60fps",
      video + "--video-rate",
      video + "--video-format avi",
      video + "--video-format MP4",
      video + "--video-format",
      // The settings without a video to apply them to.
      "--answer n --video-format mkv",
      "--answer n --video-size 640x480 --audio show.wav",
  };
  for (const std::string& args : cases) {
    const Result r = Capture(args);
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << args << ": " << r.err;
    EXPECT_EQ(r.err.find("preview-capture: "), 0u) << args;
    EXPECT_FALSE(std::filesystem::exists("show.mkv")) << args;
  }
}

TEST(CaptureVideo, FramesDecodeToTheWindowsSharpPictureAtEverySize) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  CopyDataSet();
  // Frame 150: the intro picture, with single-pixel stars and hard edges.
  struct Case {
    const char* size;
    int width, height;
    int left, top;  // where the 4:3 picture lies
  };
  const Case cases[] = {
      {"", 1440, 1080, 0, 0},  // the default
      {"--video-size 1280x720", 1280, 720, 160, 0},
      {"--video-size 640x480", 640, 480, 0, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("shots");
    const Result r =
        Capture("--answer n --until 2.2 --frames 150 --out shots --video show.mkv " + std::string(c.size));
    ASSERT_EQ(r.exitCode, 0) << c.size << r.err;
    const std::vector<uint8_t> png = ReadPngRgb("shots/frame-000150.png");
    ASSERT_EQ(png.size(), 320u * 200 * 3);
    const int w = c.height * 4 / 3;
    const std::vector<uint8_t> picture = SharpScaled(png, w, c.height);
    // The picture inside the borders, and the borders black.
    const std::vector<uint8_t> whole = DecodeFrame("show.mkv", 150);
    ASSERT_EQ(whole.size(), static_cast<size_t>(c.width) * c.height * 3) << c.size;
    std::vector<uint8_t> inner;
    int border = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint8_t* p = &whole[3 * (static_cast<size_t>(y) * c.width + x)];
        if (x >= c.left && x < c.left + w) {
          inner.insert(inner.end(), p, p + 3);
        } else {
          border = std::max({border, int{p[0]}, int{p[1]}, int{p[2]}});
        }
      }
    }
    EXPECT_LE(border, 20) << c.size;
    const double share = ShareOff(inner, picture);
    EXPECT_LT(share, 0.02) << c.size;
    if (c.width == 1440) {
      // The measure tells crisp from smeared: the same picture with its colour
      // at half resolution (4:2:0), or enlarged by a smooth filter, fails it.
      const std::vector<uint8_t> halfColour =
          RoundTrip(picture, w, c.height,
                    "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,"
                    "scale=in_color_matrix=bt709:in_range=tv");
      EXPECT_GT(ShareOff(halfColour, picture), 0.04);
      testing_support::WriteFile("small.rgb", png);
      ASSERT_EQ(std::system("ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 320x200 -i small.rgb -vf "
                            "scale=1440:1080:flags=bicubic -f rawvideo -pix_fmt rgb24 smooth.rgb"),
                0);
      EXPECT_GT(ShareOff(ReadFile("smooth.rgb"), picture), 0.04);
    }
  }
}

TEST(CaptureVideo, SixtyPerSecondShowsTheNewestFrameOfEachRefresh) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  CopyDataSet();
  const Result r = Capture("--answer n --until 3 --video show.mp4 --video-size 320x240 --video-rate 60");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(std::system("ffprobe -v error -select_streams v -count_frames -show_entries "
                        "stream=nb_read_frames,r_frame_rate -of csv=p=0 show.mp4 >probe.txt"),
            0);
  // 3 s at 60 per second (the 211 frames of the show, some never shown).
  EXPECT_EQ(ReadText("probe.txt"), "60/1,180\n");
}

TEST(CaptureVideo, TheContainerComesFromTheOptionOrTheEnding) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  CopyDataSet();
  struct Case {
    const char* args;
    const char* file;
    const char* container;  // as ffprobe names it
  };
  const Case cases[] = {
      {"--video show.mp4", "show.mp4", "mov,mp4"},
      {"--video show.mov", "show.mov", "mov,mp4"},
      {"--video show", "show", "matroska"},
      {"--video show.mkv --video-format mp4", "show.mkv", "mov,mp4"},
      {"--video show.mp4 --video-format mkv", "show.mp4", "matroska"},
  };
  for (const Case& c : cases) {
    const Result r = Capture("--answer n --until 0.5 --video-size 320x240 " + std::string(c.args));
    ASSERT_EQ(r.exitCode, 0) << c.args << r.err;
    const std::string probe = "ffprobe -v error -show_entries format=format_name -of csv=p=0 " +
                              std::string(c.file) + " >probe.txt 2>&1";
    ASSERT_EQ(std::system(probe.c_str()), 0) << c.args;
    EXPECT_EQ(ReadText("probe.txt").find("\"" + std::string(c.container)), 0u)
        << c.args << ReadText("probe.txt");
    std::filesystem::remove(c.file);
  }
}

TEST(CaptureVideo, APipeGetsAStreamThatItsReaderDecodes) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  CopyDataSet();
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  struct Case {
    const char* format;
    const char* container;  // as ffprobe names it
  };
  for (const Case& c : {Case{"", "matroska"}, Case{"--video-format mp4", "mov,mp4"}}) {
    // The reader decodes what comes through the pipe as it comes, as a player would.
    const pid_t reader = ::fork();
    if (reader == 0) {
      ::execlp(
          "sh", "sh", "-c",
          "ffprobe -v error -count_frames -show_entries format=format_name:stream=codec_type,nb_read_frames "
          "-of csv=p=0 pipe >probe.txt 2>&1",
          static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const Result r =
        Capture("--answer n --until 1 --video-size 320x240 --video pipe " + std::string(c.format));
    // A tool that never opened the pipe leaves the reader waiting for a
    // writer: one that comes and goes at once gives it the end instead.
    const int writer = ::open("pipe", O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    int status = 0;
    ::waitpid(reader, &status, 0);
    ASSERT_EQ(r.exitCode, 0) << c.format << r.err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.format << ReadText("probe.txt");
    struct stat st;
    ASSERT_EQ(::lstat("pipe", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
    const std::string probe = ReadText("probe.txt");
    EXPECT_NE(probe.find("video,70"), std::string::npos) << c.format << probe;
    EXPECT_NE(probe.find("audio"), std::string::npos) << c.format << probe;
    EXPECT_NE(probe.find(c.container), std::string::npos) << c.format << probe;
  }
}

}  // namespace
