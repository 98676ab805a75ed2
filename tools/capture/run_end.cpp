#include "run_end.h"

#include <algorithm>

namespace capture {

namespace {

bool StartsShow(char c) {
  return c == 'y' || c == 'Y' || c == 'n' || c == 'N';
}

}  // namespace

bool RunHasAnEnd(const host::VirtualHostOptions& options) {
  if (options.until) return true;
  const auto escape = [](const host::TimedKey& k) { return k.key.scan == 1; };
  if (std::any_of(options.windowKeys.begin(), options.windowKeys.end(), escape)) return true;
  // An Escape in the answer ends the run at the question or, typed ahead,
  // once the title words begin.
  if (options.answer.find('\x1b') != std::string::npos) return true;
  const bool answered =
      std::any_of(options.answer.begin(), options.answer.end(), StartsShow) ||
      std::any_of(options.windowKeys.begin(), options.windowKeys.end(),
                  [](const host::TimedKey& k) { return StartsShow(static_cast<char>(k.key.character)); });
  return !answered;
}

}  // namespace capture
