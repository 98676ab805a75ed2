// The whole data set: preview.gfx and the three module files, byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mkdata {

struct DataSet {
  std::vector<uint8_t> gfx;                     // preview.gfx
  std::array<std::vector<uint8_t>, 3> modules;  // preview1.sfx .. preview3.sfx
};

DataSet BuildDataSet();

// A module file as it rests on disk: the complete module with its first 1083 bytes blank.
std::vector<uint8_t> BlankModuleFile(const std::vector<uint8_t>& module);

}  // namespace mkdata
