/*
 * Checks that the point data loader puts the values of preview.gfx in the right array elements,
 * and that it ends the program when the file is short or absent. The tests write a file whose
 * 16-bit words encode their own offsets, call LoadPointData, then compare the filled arrays with
 * ValueAt for the expected offset. The fixture supplies the virtual host and releases the arrays
 * after each test.
 */
#include "resources/point_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "host/virtual/virtual_host.h"
#include "resources/layout.h"
#include "runtime/errors.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// The value stored at a byte offset of the fixture: every record different,
// negative ones among them, high and low bytes different.
int16_t ValueAt(int32_t byteOffset) {
  // Offset 0 gives -30000 and offset 34010 gives 17005 * 3 - 30000 = 21015, so the values checked
  // below fit int16_t without wrapping.
  return static_cast<int16_t>(byteOffset / 2 * 3 - 30000);
}

void WritePointFile(size_t bytes) {
  std::vector<uint8_t> file(bytes, 0);
  // Low byte first; with an odd size the last byte has no partner and stays 0.
  for (size_t b = 0; b + 1 < bytes; b += 2) {
    const uint16_t v = static_cast<uint16_t>(ValueAt(static_cast<int32_t>(b)));
    file[b] = static_cast<uint8_t>(v & 0xFF);
    file[b + 1] = static_cast<uint8_t>(v >> 8);
  }
  WriteFile("preview.gfx", file);
}

class PointDataTest : public ::testing::Test {
 protected:
  PointDataTest() : vhost_(Options()) { hostScope_.emplace(vhost_); }
  // Runs before the members are destroyed, so the release happens while the virtual host is still
  // in place.
  void TearDown() override { ReleasePointData(); }
  static host::VirtualHostOptions Options() {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    return o;
  }
  TempDir dir_;
  host::VirtualHost vhost_;
  std::optional<host::ScopedHost> hostScope_;  // after the host: gone before it
};

TEST_F(PointDataTest, EveryBlockStartsAndEndsAtItsOffset) {
  WritePointFile(static_cast<size_t>(layout::kGfxSize));
  LoadPointData();
  struct Case {
    const char* what;
    int16_t got;
    int32_t offset;
  };
  // A dot takes 6 bytes, so DotDepth[2000] is at 1999 * 6 = 11994; sines and cosines alternate, so
  // SinTable[360] is at 17202 + 360 * 4 = 18642.
  const Case cases[] = {
      {"DotDepth[1]", DotDepth[1], 0},
      {"DotX[1]", DotX[1], 2},
      {"DotY[1]", DotY[1], 4},
      {"DotDepth[2000]", DotDepth[2000], 11994},
      {"DotY[2000]", DotY[2000], 11998},
      {"SwayTable[-300]", SwayTable[-300], 12000},
      {"SwayTable[0]", SwayTable[0], 12600},
      {"SwayTable[2300]", SwayTable[2300], 17200},
      {"SinTable[0]", SinTable[0], 17202},
      {"CosTable[0]", CosTable[0], 17204},
      {"SinTable[360]", SinTable[360], 18642},
      {"CosTable[360]", CosTable[360], 18644},
      {"PointX[1]", PointX[1], 18646},
      {"PointZ[1]", PointZ[1], 18650},
      {"ShapeX[1][1]", ShapeX[1][1], 18652},
      {"ShapeZ[1][1]", ShapeZ[1][1], 18656},
      {"PointX[512]", PointX[512], 24778},
      {"ShapeZ[512][1]", ShapeZ[512][1], 24788},
      {"ShapeX[1][2]", ShapeX[1][2], 24790},
      {"ShapeZ[512][2]", ShapeZ[512][2], 27860},
      {"ShapeX[1][3]", ShapeX[1][3], 27862},
      {"ShapeZ[512][3]", ShapeZ[512][3], 30932},
      {"ShapeX[1][4]", ShapeX[1][4], 30934},
      {"ShapeZ[511][4]", ShapeZ[511][4], 33998},
      // The 513th triple of shape 4 replaces point 512; bytes 34000..34005 are lost.
      {"ShapeX[512][4]", ShapeX[512][4], 34006},
      {"ShapeY[512][4]", ShapeY[512][4], 34008},
      {"ShapeZ[512][4]", ShapeZ[512][4], 34010},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, ValueAt(c.offset)) << c.what;
  EXPECT_LT(DotDepth[1], 0);  // sign kept
  for (int i = 1; i <= 2000; ++i) ASSERT_EQ(DotOffset[i], 0) << i;
}

TEST_F(PointDataTest, FileEndingBeforeTheLastValueEndsTheProgram) {
  WritePointFile(static_cast<size_t>(layout::kPointDataEnd));
  EXPECT_NO_THROW(LoadPointData());
  // One byte less than the size just accepted pins the limit exactly.
  WritePointFile(static_cast<size_t>(layout::kPointDataEnd - 1));
  EXPECT_THROW(LoadPointData(), ProgramEnd);
  std::remove("preview.gfx");
  EXPECT_THROW(LoadPointData(), ProgramEnd);
}

}  // namespace
