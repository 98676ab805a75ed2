// An output must not name what the run reads, nor another output: the
// data files would be replaced (and the next run refused), and of two
// outputs under one name only the last would be left.
#pragma once

#include <string>
#include <vector>

namespace capture {

struct NamedOutput {
  std::string option;  // "--audio", as the user gave it
  std::string path;
};

// Why the outputs clash with each other or with inputs, as one line; empty
// when they do not. The same file is the same whatever the spelling: by
// device and inode where it exists (through its links), by the path with its
// folder's links resolved where it does not yet. Character devices (the
// likes of /dev/null) take any number of outputs.
std::string OutputClash(const std::vector<NamedOutput>& outputs, const std::vector<std::string>& inputs);

}  // namespace capture
