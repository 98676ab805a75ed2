// The centring of the title words, pinned to its values: the show's own
// frame checks take their expected positions from TitleWordX itself.
#include "effects/title_words.h"

#include <gtest/gtest.h>

namespace {

TEST(TitleWordPosition, CentredInSixteenBitArithmetic) {
  const struct {
    size_t length;
    uint16_t x;
  } cases[] = {
      {10, 39}, {7, 75}, {1, 147}, {13, 3}, {14, 32759},  // 319 - 336 wraps to 65519 before the shift
  };
  for (const auto& c : cases) EXPECT_EQ(TitleWordX(c.length), c.x) << c.length;
  for (const std::string_view word : TitleWords) EXPECT_LE(word.size(), 13u) << word;
}

}  // namespace
