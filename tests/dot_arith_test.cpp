/*
 * Compares Quotient16 with the language's own truncating division: first on chosen edge cases,
 * then for every nonzero 16-bit divisor near its multiples, then for every 16-bit coordinate at
 * small depths. The last test covers Divide16, which stores a wrapped 16-bit quotient and returns
 * whether the true one fitted.
 */
#include "effects/dot_arith.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

struct DivideCase {
  int32_t a;
  int16_t b;
};

TEST(Quotient16, EdgeCasesMatchTheHardwareDivide) {
  // kMin32 / -1 is left out because 2147483648 does not fit in 32 bits, which makes the reference
  // division itself undefined.
  const DivideCase cases[] = {
      {0, 1},
      {0, -1},
      {1, 1},
      {-1, 1},
      {7, 2},
      {-7, 2},
      {7, -2},
      {-7, -2},
      {1, 32767},
      {-1, 32767},
      {32767, 1},
      {-32768, 1},
      {32767, -1},
      {-32768, 32767},
      {-32768, -32768},
      {32767, -32768},
      {kMax32, 1},
      {kMax32, 2},
      {kMax32, 3},
      {kMax32, 32767},
      {kMax32, -32768},
      {kMin32, 1},
      {kMin32, 32767},
      {kMin32, -32768},
      {kMin32 + 1, -1},
      {kMax32 - 1, 7},
      {kMin32 + 1, -7},
      {330 * 32767, 1},
      {330 * -32768, 1},
      {330 * 32767, -3},
      {330 * -32768, 32767},
  };
  for (const DivideCase& c : cases) {
    EXPECT_EQ(Quotient16(c.a, c.b), c.a / c.b) << c.a << " / " << c.b;
  }
}

TEST(Quotient16, EveryDivisorOverTheDividendsTheEffectsMake) {
  // The dividends: 16-bit coordinates, and 330 times one (the wave's lens);
  // for every divisor, each side of its multiples across that whole range
  // and the 32-bit extremes.
  for (int32_t b = -32768; b <= 32767; ++b) {
    if (b == 0) continue;
    const int16_t d = static_cast<int16_t>(b);
    const int32_t ub = b < 0 ? -b : b;
    int failures = 0;
    auto check = [&](int64_t a) {
      if (a < kMin32 || a > kMax32 || (a == kMin32 && b == -1)) return;  // the divide's own fault
      const int32_t n = static_cast<int32_t>(a);
      // Every mismatch is counted, but only the first four per divisor are printed.
      if (Quotient16(n, d) != n / b && ++failures < 5) ADD_FAILURE() << n << " / " << b;
    };
    for (int32_t a = -300; a <= 300; ++a) check(a);
    for (int64_t a : {int64_t{kMin32} + 1, int64_t{kMax32}, int64_t{-32768}, int64_t{32767},
                      int64_t{330} * -32768, int64_t{330} * 32767}) {
      check(a);
    }
    for (int64_t top : {int64_t{32768}, int64_t{330} * 32768, int64_t{kMax32}}) {
      // q * ub is the largest multiple not above top. For b = 7 and top = 32768, q = 4681 and the
      // multiple is 32767; 32766 must still give 4680, while 32767, 32768 and 32773 must give
      // 4681.
      const int64_t q = top / ub;
      for (int64_t k : {q, q - 1, q / 2, q / 3 + 1}) {
        for (int64_t r : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{ub} - 1}) {
          check(k * ub + r);
          check(-(k * ub + r));
        }
      }
    }
    ASSERT_EQ(failures, 0) << "divisor " << b;
  }
}

TEST(Quotient16, EveryCoordinateOverTheDepthsTheDotsReach) {
  // Depths step by 3 from their respawn values; every 16-bit dividend, and
  // every lens product, against every divisor of that range.
  for (int32_t b = -600; b <= 600; ++b) {
    if (b == 0) continue;
    const int16_t d = static_cast<int16_t>(b);
    int failures = 0;
    for (int32_t x = -32768; x <= 32767; ++x) {
      for (const int32_t a : {x, 330 * x}) {
        if (Quotient16(a, d) != a / b && ++failures < 5) ADD_FAILURE() << a << " / " << b;
      }
    }
    ASSERT_EQ(failures, 0) << "divisor " << b;
  }
}

TEST(Divide16, FlagsTheOneQuotientAWordCannotHold) {
  int16_t q = 0;
  EXPECT_FALSE(Divide16(-32768, -1, q));
  EXPECT_EQ(q, -32768);
  EXPECT_FALSE(Divide16(330 * 200, 2, q));
  // 33000 does not fit in a word, so the value stored is 33000 - 65536 = -32536.
  EXPECT_EQ(q, Wrap16(330 * 100));
  EXPECT_TRUE(Divide16(-32768, 1, q));
  EXPECT_EQ(q, -32768);
  EXPECT_TRUE(Divide16(-7, 2, q));
  EXPECT_EQ(q, -3);
}

}  // namespace
