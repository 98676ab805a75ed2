/*
 * Builds a music module by number and returns it only when the lint finds no fault; also works out
 * the bytes still free within a file size.
 */
#include "music/modules.h"

#include <stdexcept>
#include <string>

#include "music/mod_lint.h"
#include "music/pieces.h"

namespace music {

size_t BytesLeft(const Module& module, size_t fileSize) {
  size_t used = FixedBytes(module) + 1;
  for (const Sample& s : module.samples) used += s.data.size();
  // Checked before subtracting, since the unsigned difference would wrap; an exact fit passes and
  // gives 0.
  if (used > fileSize) throw std::logic_error("module too large for its file");
  return fileSize - used;
}

namespace {

std::vector<uint8_t> Compose(int number) {
  switch (number) {
    case 1:
      return ComposeOpening();
    case 2:
      return ComposeWave();
    case 3:
      return ComposeFireSong();
    default:
      throw std::invalid_argument("module number");
  }
}

}  // namespace

// A module that some player would play otherwise than libxmp is never written.
std::vector<uint8_t> ComposeModule(int number) {
  std::vector<uint8_t> m = Compose(number);
  const std::vector<std::string> faults = LintModule(m);
  if (!faults.empty()) {
    // Names just the first fault, though the lint may list several.
    throw std::logic_error("module " + std::to_string(number) + ": " + faults.front());
  }
  return m;
}

}  // namespace music
