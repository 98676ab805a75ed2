// How well the credits read on the fire, measured on the capture tool's frames
// of the real data set: while a word grows brighter (WordTicks 30..38) the
// mean luminance of its pixels against that of the fire around it; the
// contrast every word reaches at its brightest; and how much of the fire
// burns yellow-white.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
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

// Frames of the capture: from before the point cloud ends to the end of the
// first round of the 65 credit words.
constexpr int kFirstFrame = 8900;
constexpr int kLastFrame = 13400;
constexpr int kWords = 12;
constexpr int kAllWords = 64;                  // the 65th is empty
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

// One capture for every test: the frames, and the one that shows the fire's first tick.
class WordContrast : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp_ = new testing_support::TempDir;
    out_ = tmp_->Path() / "frames";
    const std::string cmd = "cd " PREVIEW_DATA_DIR " && " PREVIEW_BIN_DIR
                            "/preview-capture --answer n --key 20000:esc --frames " +
                            std::to_string(kFirstFrame) + "-" + std::to_string(kLastFrame) + " --out " +
                            out_.string() + " > /dev/null 2>&1";
    captured_ = std::system(cmd.c_str()) == 0;
    CopyRomFont();
    // The first all-black frame after the point cloud is the mode switch; the
    // fire's first tick is shown in the frame after it, one tick per frame.
    Frame previous = ReadFrame(out_, kFirstFrame);
    if (!previous.ok || AllBlack(previous)) return;
    for (int n = kFirstFrame + 1; n <= kLastFrame && tick0_ < 0; ++n) {
      Frame f = ReadFrame(out_, n);
      if (!f.ok) return;
      if (AllBlack(f) && !AllBlack(previous)) tick0_ = n + 1;
      previous = std::move(f);
    }
  }
  static void TearDownTestSuite() {
    delete tmp_;
    tmp_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(captured_);
    ASSERT_GT(tick0_, 0) << "no switch to the fire in frames " << kFirstFrame << ".." << kLastFrame;
    ASSERT_LE(tick0_ + 60 * (kAllWords - 1) + 38, kLastFrame);
  }
  // The frame of tick t of word n's life (its growing from t = 0 to 38).
  static Frame WordFrame(int n, int t) { return ReadFrame(out_, tick0_ + 60 * (n - 1) + t); }

  static inline testing_support::TempDir* tmp_ = nullptr;
  static inline fs::path out_;
  static inline bool captured_ = false;
  static inline int tick0_ = -1;
};

TEST_F(WordContrast, EachWordReadsTwiceAsBrightAsTheFireAroundIt) {
  double worst = 1e9, sum = 0;
  for (int n = 1; n <= kWords; ++n) {
    int left = 0, right = 0;
    const std::vector<uint8_t> mask = WordMask(n, left, right);
    double word = 0, fire = 0;
    int wordCount = 0, fireCount = 0;
    for (int t = 30; t <= 38; ++t) {
      const Frame f = WordFrame(n, t);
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

// Relative luminance of an sRGB pixel, 0..1, as contrast ratios take it.
double RelativeLuminance(const Frame& f, int x, int y) {
  const uint8_t* p = &f.rgb[static_cast<size_t>((y * 320 + x) * 3)];
  auto linear = [](uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]);
}

TEST_F(WordContrast, EveryWordReachesThreeToOneAtItsBrightest) {
  // The contrast ratio ((L1 + 0.05) / (L2 + 0.05)) of the word's mean
  // relative luminance against that of the fire round it, at the word's
  // brightest tick; and, for the record, of each letter against the fire of
  // its own cell and 8 pixels round it.
  std::vector<double> peaks, letterPeaks;
  for (int n = 1; n <= kAllWords; ++n) {
    int left = 0, right = 0;
    const std::vector<uint8_t> mask = WordMask(n, left, right);
    const int length = CreditsTable[n].length;
    double peak = 0;
    std::vector<double> letterPeak(static_cast<size_t>(length), 0);
    for (int t = 0; t <= 38; ++t) {
      const Frame f = WordFrame(n, t);
      ASSERT_TRUE(f.ok);
      double word = 0, fire = 0;
      int wordCount = 0, fireCount = 0;
      for (int y = 0; y < kBandRows; ++y)
        for (int x = std::max(4, left - 16); x < std::min(316, right + 16); ++x) {
          const double l = RelativeLuminance(f, x, kBandTop + y);
          (mask[static_cast<size_t>(y * 320 + x)] ? word : fire) += l;
          ++(mask[static_cast<size_t>(y * 320 + x)] ? wordCount : fireCount);
        }
      if (wordCount == 0) break;
      peak = std::max(peak, (word / wordCount + 0.05) / (fire / fireCount + 0.05));
      for (int i = 0; i < length; ++i) {
        double lw = 0, lf = 0;
        int cw = 0, cf = 0;
        for (int y = -8; y < kBandRows + 8; ++y)
          for (int x = left + 32 * i - 8; x < left + 32 * i + 40; ++x) {
            if (x < 0 || x >= 320) continue;
            const bool set = y >= 0 && y < kBandRows && x >= left + 32 * i && x < left + 32 * i + 32 &&
                             mask[static_cast<size_t>(y * 320 + x)];
            const double l = RelativeLuminance(f, x, kBandTop + y);
            (set ? lw : lf) += l;
            ++(set ? cw : cf);
          }
        if (cw) {
          letterPeak[static_cast<size_t>(i)] =
              std::max(letterPeak[static_cast<size_t>(i)], (lw / cw + 0.05) / (lf / cf + 0.05));
        }
      }
    }
    if (peak == 0) continue;  // a word of no letters
    peaks.push_back(peak);
    for (int i = 0; i < length; ++i) {
      if (CreditsTable[n].text[i] != ' ') letterPeaks.push_back(letterPeak[static_cast<size_t>(i)]);
    }
    EXPECT_GE(peak, 3.0) << "word " << n << " " << std::string(CreditsTable[n].text, CreditsTable[n].length);
  }
  ASSERT_FALSE(peaks.empty());
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const auto under3 = std::count_if(letterPeaks.begin(), letterPeaks.end(), [](double r) { return r < 3; });
  std::printf(
      "words at their brightest: lowest %.2f:1, median %.2f:1 over %zu words; letters: median %.2f:1, "
      "%td of %zu under 3:1\n",
      *std::min_element(peaks.begin(), peaks.end()), median(peaks), peaks.size(), median(letterPeaks), under3,
      letterPeaks.size());
}

TEST_F(WordContrast, TheFireBurnsYellowWhiteAtItsFoot) {
  // Over a round of the credits, the share of the screen in the colours of
  // a hot core: red at full and green at 52 of 63 or more.
  long hot = 0, all = 0;
  for (int tick = 0; tick < 60 * 65; tick += 5) {
    const Frame f = ReadFrame(out_, tick0_ + tick);
    ASSERT_TRUE(f.ok) << tick;
    for (size_t i = 0; i < f.rgb.size(); i += 3) {
      hot += f.rgb[i] >= 240 && f.rgb[i + 1] >= 208;
      ++all;
    }
  }
  const double share = static_cast<double>(hot) / static_cast<double>(all);
  std::printf("yellow-white: %.2f %% of the screen\n", 100 * share);
  EXPECT_GE(share, 0.04);
}

}  // namespace
