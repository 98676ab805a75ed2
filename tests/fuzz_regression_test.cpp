// Replays the committed fuzz seeds and every crash kept as a fixture through
// the two fuzz entry points, without libFuzzer: what once broke stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

#define LLVMFuzzerTestOneInput FuzzPicture
#include "../fuzz/fuzz_picture.cpp"  // NOLINT(bugprone-suspicious-include): each fuzzer under a name of its own
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzShowStart
#include "../fuzz/fuzz_show_start.cpp"  // NOLINT(bugprone-suspicious-include): as above
#undef LLVMFuzzerTestOneInput

namespace {

std::vector<std::filesystem::path> Inputs(const std::vector<std::string>& folders) {
  std::vector<std::filesystem::path> files;
  for (const std::string& folder : folders) {
    const std::filesystem::path dir = std::filesystem::path(PREVIEW_SOURCE_DIR) / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzRegression, PictureInputsLoadOrReport) {
  const auto files = Inputs({"fuzz/corpus/picture", "tests/fixtures/fuzz/picture"});
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    const std::vector<uint8_t> bytes = testing_support::ReadFile(f.string());
    EXPECT_EQ(FuzzPicture(bytes.data(), bytes.size()), 0);
  }
  std::filesystem::remove(PicturePath());
}

// Each input runs a part of the show on the patched data set; the entry point
// itself aborts when the show fails or leaves a module header on disk.
TEST(FuzzRegression, ShowInputsRunToTheirEnd) {
  const std::filesystem::path data = PREVIEW_DATA_DIR;
  if (!std::filesystem::exists(data / "preview.gfx")) GTEST_SKIP() << "the data set is not built";
  ::setenv("PREVIEW_FUZZ_DATA", data.c_str(), 1);
  const auto files = Inputs({"fuzz/corpus/gfx", "tests/fixtures/fuzz/gfx"});
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    const std::vector<uint8_t> bytes = testing_support::ReadFile(f.string());
    EXPECT_EQ(FuzzShowStart(bytes.data(), bytes.size()), 0);
  }
  std::filesystem::remove_all(Base().dir);
}

// A fixed set of random patch lists on top of the corpus: random places,
// lengths and bytes, with a bias towards the ranges the show reads most.
TEST(FuzzRegression, SeededRandomPatchesRunToTheirEnd) {
  const std::filesystem::path data = PREVIEW_DATA_DIR;
  if (!std::filesystem::exists(data / "preview.gfx")) GTEST_SKIP() << "the data set is not built";
  ::setenv("PREVIEW_FUZZ_DATA", data.c_str(), 1);
  uint32_t seed = 0x2545F491u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  const uint32_t hot[] = {0, 12000, 17202, 18646, 34013, 42253, 44557, 99331, 105326, 117370, 118453, 119536};
  for (int input = 0; input < 24; ++input) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(input % 7)};
    const uint32_t records = 1 + next() % 6;
    for (uint32_t r = 0; r < records; ++r) {
      const uint32_t at = next() % 2 ? hot[next() % std::size(hot)] + next() % 256 : next() % 600000;
      const uint32_t length = next() % 64;
      bytes.push_back(static_cast<uint8_t>(at));
      bytes.push_back(static_cast<uint8_t>(at >> 8));
      bytes.push_back(static_cast<uint8_t>(at >> 16));
      bytes.push_back(static_cast<uint8_t>(length));
      for (uint32_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(next()));
    }
    SCOPED_TRACE("input " + std::to_string(input));
    EXPECT_EQ(FuzzShowStart(bytes.data(), bytes.size()), 0);
  }
  std::filesystem::remove_all(Base().dir);
}

}  // namespace
