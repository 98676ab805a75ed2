// The 65 words of the credits, shown one after another in the fire.
#pragma once

#include <cstdint>

inline constexpr int kCreditCount = 65;
inline constexpr int kCreditMaxLength = 9;

// A length byte and nine character bytes; the bytes past the length are 0.
struct CreditWord {
  uint8_t length;
  char text[kCreditMaxLength];
};

// Numbered 1..65 as the show counts them.
struct CreditsList {
  CreditWord entries[kCreditCount];
  const CreditWord& operator[](int n) const { return entries[n - 1]; }
};

extern const CreditsList CreditsTable;
