#include "host/key_rules.h"

namespace host {

namespace {

// Scan codes of the PC keyboard for the keys a script can type.
uint8_t ScanCodeFor(char c) {
  static const char* const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint8_t kFirst[] = {2, 16, 30, 44};
  const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; kRows[r][i]; ++i) {
      if (kRows[r][i] == lower) return static_cast<uint8_t>(kFirst[r] + i);
    }
  }
  switch (c) {
    case 27:
      return 1;
    case '\r':
    case '\n':
      return 28;
    case ' ':
      return 57;
    default:
      return 0;
  }
}

}  // namespace

KeyEntry KeyForCharacter(char c) {
  KeyEntry k;
  k.character = static_cast<uint8_t>(c == '\n' ? '\r' : c);
  k.scan = ScanCodeFor(c);
  return k;
}

}  // namespace host
