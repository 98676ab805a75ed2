// The numbers behind the dot field and the morphing point cloud, and their
// byte image at the start of the data file.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mkdata {

inline constexpr int kShapeCount = 4;

struct PointData {
  std::vector<int16_t> dotDepth, dotX, dotY;    // 2000 each
  std::vector<int16_t> sway;                    // 2601, index -300..2300 at 0..2600
  std::vector<int16_t> sinTable, cosTable;      // 361 each
  std::vector<int16_t> startX, startY, startZ;  // 512 each
  // shapeX[s][i]: point i of shape s + 1.
  std::array<std::vector<int16_t>, kShapeCount> shapeX, shapeY, shapeZ;
};

PointData BuildPointData();

// The 34012 bytes of blocks 1 to 8 (little-endian), including the extra
// triple that the loader reads last into point 512 of shape 4.
std::vector<uint8_t> SerialisePointData(const PointData& data);

}  // namespace mkdata
