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
#include "../fuzz/fuzz_picture.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzShowStart
#include "../fuzz/fuzz_show_start.cpp"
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
}

}  // namespace
