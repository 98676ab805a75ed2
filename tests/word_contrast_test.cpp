// How well the credits read on the fire, measured on the capture tool's frames
// of the real data set: while a word grows brighter (WordTicks 30..38) the
// mean luminance of its pixels against that of the fire around it.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/credits_table.h"
#include "platform/vga.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Frames of the capture: from before the point cloud ends to a dozen words into the credits.
constexpr int kFirstFrame = 8900;
constexpr int kLastFrame = 10200;
constexpr int kWords = 12;
constexpr int kBandTop = 120, kBandRows = 32;  // the text band, rows 36..43 of the fire

struct Frame {
  bool ok = false;
  std::vector<uint8_t> rgb;  // 320 x 200 x 3
};

Frame ReadFrame(const fs::path& dir, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", n);
  Frame f;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, (dir / name).c_str())) return f;
  image.format = PNG_FORMAT_RGB;
  f.rgb.resize(PNG_IMAGE_SIZE(image));
  f.ok = image.width == 320 && image.height == 200 &&
         png_image_finish_read(&image, nullptr, f.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return f;
}

double Luminance(const Frame& f, int x, int y) {
  const uint8_t* p = &f.rgb[static_cast<size_t>((y * 320 + x) * 3)];
  return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

bool AllBlack(const Frame& f) {
  return std::all_of(f.rgb.begin(), f.rgb.end(), [](uint8_t v) { return v == 0; });
}

// The pixels of credit word n in the text band: each set bit of the 8x8 ROM
// glyph is a 4x4 block, the word centred on column 160.
std::vector<uint8_t> WordMask(int n, int& left, int& right) {
  const CreditWord& w = CreditsTable[n];
  std::vector<uint8_t> mask(static_cast<size_t>(320 * kBandRows), 0);
  left = 160 - 16 * w.length;
  right = left + 32 * w.length;
  for (int i = 0; i < w.length; ++i) {
    const auto ch = static_cast<uint8_t>(w.text[i]);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        if (((RomFont[8 * ch + r] >> (7 - c)) & 1) == 0) continue;
        for (int k = 0; k < 16; ++k)
          mask[static_cast<size_t>((4 * r + k / 4) * 320 + left + 32 * i + 4 * c + k % 4)] = 1;
      }
  }
  return mask;
}

TEST(WordContrast, EachWordReadsTwiceAsBrightAsTheFireAroundIt) {
  testing_support::TempDir tmp;
  const fs::path out = tmp.Path() / "frames";
  const std::string cmd = "cd " PREVIEW_DATA_DIR " && " PREVIEW_BIN_DIR
                          "/preview-capture --answer n --key 20000:esc --frames " +
                          std::to_string(kFirstFrame) + "-" + std::to_string(kLastFrame) + " --out " +
                          out.string() + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  CopyRomFont();

  // The first all-black frame after the point cloud is the mode switch; the
  // fire's first tick is shown in the frame after it, one tick per frame.
  int tick0 = -1;
  Frame previous = ReadFrame(out, kFirstFrame);
  ASSERT_TRUE(previous.ok);
  ASSERT_FALSE(AllBlack(previous)) << "the capture starts after the point cloud";
  for (int n = kFirstFrame + 1; n <= kLastFrame && tick0 < 0; ++n) {
    Frame f = ReadFrame(out, n);
    ASSERT_TRUE(f.ok) << n;
    if (AllBlack(f) && !AllBlack(previous)) tick0 = n + 1;
    previous = std::move(f);
  }
  ASSERT_GT(tick0, 0) << "no switch to the fire in frames " << kFirstFrame << ".." << kLastFrame;
  ASSERT_LE(tick0 + 60 * (kWords - 1) + 38, kLastFrame);

  double worst = 1e9, sum = 0;
  for (int n = 1; n <= kWords; ++n) {
    int left = 0, right = 0;
    const std::vector<uint8_t> mask = WordMask(n, left, right);
    double word = 0, fire = 0;
    int wordCount = 0, fireCount = 0;
    for (int t = 30; t <= 38; ++t) {
      const Frame f = ReadFrame(out, tick0 + 60 * (n - 1) + t);
      ASSERT_TRUE(f.ok);
      for (int y = 0; y < kBandRows; ++y)
        for (int x = std::max(4, left - 16); x < std::min(316, right + 16); ++x) {
          const double l = Luminance(f, x, kBandTop + y);
          if (mask[static_cast<size_t>(y * 320 + x)]) {
            word += l;
            ++wordCount;
          } else {
            fire += l;
            ++fireCount;
          }
        }
    }
    ASSERT_GT(wordCount, 0) << n;
    const double ratio = (word / wordCount) / std::max(1.0, fire / fireCount);
    std::printf("word %2d %-9.*s  word %5.1f  fire %5.1f  ratio %.2f\n", n, CreditsTable[n].length,
                CreditsTable[n].text, word / wordCount, fire / fireCount, ratio);
    worst = std::min(worst, ratio);
    sum += ratio;
    EXPECT_GE(ratio, 2.0) << "word " << n;
  }
  std::printf("word contrast over words 1..%d: lowest %.2f, mean %.2f\n", kWords, worst, sum / kWords);
}

}  // namespace
