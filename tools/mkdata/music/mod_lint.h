// Checks a finished module file for what players disagree on: pattern loops
// whose start and jump sit in different channels, arpeggios that reach past
// the period table, and bytes after the last sample beyond the one an odd
// file size leaves over. Each fault is one line of text naming its place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace music {

std::vector<std::string> LintModule(const std::vector<uint8_t>& file);

}  // namespace music
