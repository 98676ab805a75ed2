#include "platform/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "host/virtual/virtual_host.h"
#include "platform/palette.h"
#include "platform/vga.h"
#include "runtime/errors.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Bytes ahead of the picture and after it, so the loader must honour start
// and end rather than the file's own bounds.
constexpr int32_t kLead = 37;
constexpr int kTail = 50;

std::vector<uint8_t> Header() {
  std::vector<uint8_t> h(128, 0);
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = 1;
  h[3] = 8;
  h[65] = 1;
  // Window fields claiming a tiny picture: the loader must not consult them.
  h[8] = 3;
  h[10] = 3;
  return h;
}

// Trailer entry i = (i, 255 - i, 3) in 8-bit form.
std::vector<uint8_t> Trailer() {
  std::vector<uint8_t> t(769);
  t[0] = 12;
  for (int i = 0; i < 256; ++i) {
    t[1 + 3 * i] = static_cast<uint8_t>(i);
    t[2 + 3 * i] = static_cast<uint8_t>(255 - i);
    t[3 + 3 * i] = 3;
  }
  return t;
}

// push_back rather than insert: GCC 12 warns wrongly on inserting a list.
void Append(std::vector<uint8_t>& data, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) data.push_back(b);
}

struct Picture {
  int32_t start = kLead;
  int32_t end = 0;
};

Picture WritePicture(const std::vector<uint8_t>& data, std::vector<uint8_t> header = Header(),
                     std::vector<uint8_t> trailer = Trailer()) {
  std::vector<uint8_t> file(kLead, 0xC5);  // run bytes: harmful if decoded
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), trailer.begin(), trailer.end());
  Picture p;
  p.end = static_cast<int32_t>(file.size());
  file.insert(file.end(), kTail, 0xC5);
  WriteFile("preview.gfx", file);
  return p;
}

class PictureTest : public ::testing::Test {
 protected:
  PictureTest() : vhost_(Options()) {
    hostScope_.emplace(vhost_);
    ResetVga();
  }
  static host::VirtualHostOptions Options() {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    return o;
  }
  // Linear screen filled with a marker colour and a DAC with a known pattern,
  // so that "untouched" can be told apart from "cleared".
  void PrepareLinear() {
    InitMode13();
    for (uint32_t a = 0; a < 65536; ++a) Vga.planes[0][a] = 0xEE;
    for (int i = 0; i < 256; ++i) SetPaletteEntry(static_cast<uint8_t>(i), 1, 2, 3);
  }
  void ExpectUntouched() {
    for (uint32_t a = 0; a < 65536; ++a) ASSERT_EQ(Vga.planes[0][a], 0xEE) << "offset " << a;
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(Vga.dac[i][0], 1);
      ASSERT_EQ(Vga.dac[i][1], 2);
      ASSERT_EQ(Vga.dac[i][2], 3);
    }
  }
  uint8_t Linear(uint32_t n) const { return Vga.planes[0][n]; }

  TempDir dir_;
  host::VirtualHost vhost_;
  std::optional<host::ScopedHost> hostScope_;  // after the host: gone before it
};

TEST_F(PictureTest, RunsAndLiteralsFollowEachOtherAcrossRows) {
  // 318 literals, then a run of 5 that crosses into row 1, then 0xC0 as a
  // literal and 0xC1 0x00 as a run of one zero pixel.
  std::vector<uint8_t> data;
  for (int i = 0; i < 318; ++i) data.push_back(static_cast<uint8_t>(i % 0xC0));
  Append(data, {0xC5, 0xD0, 0xC0, 0xC1, 0x00, 0x11});
  const Picture p = WritePicture(data);
  PrepareLinear();
  LoadPicture("preview.gfx", false, p.start, p.end);
  for (uint32_t i = 0; i < 318; ++i) ASSERT_EQ(Linear(i), i % 0xC0) << i;
  for (uint32_t i = 318; i < 323; ++i) EXPECT_EQ(Linear(i), 0xD0) << i;
  EXPECT_EQ(Linear(323), 0xC0);
  EXPECT_EQ(Linear(324), 0x00);
  EXPECT_EQ(Linear(325), 0x11);
  EXPECT_EQ(Linear(326), 0xEE);  // nothing beyond what the data encodes
}

TEST_F(PictureTest, RunCountAtTheEndOfAChunkTakesItsValueFromTheNext) {
  // 3999 literals, the run byte as byte 4000 of chunk 1, its value as byte 1
  // of chunk 2, then two more literals.
  std::vector<uint8_t> data(3999, 0x22);
  Append(data, {0xC5, 0x07, 0x33, 0x44});
  const Picture p = WritePicture(data);
  PrepareLinear();
  LoadPicture("preview.gfx", false, p.start, p.end);
  EXPECT_EQ(Linear(3998), 0x22);
  for (uint32_t i = 3999; i < 4004; ++i) EXPECT_EQ(Linear(i), 0x07) << i;
  EXPECT_EQ(Linear(4004), 0x33);
  EXPECT_EQ(Linear(4005), 0x44);
  EXPECT_EQ(Linear(4006), 0xEE);
}

TEST_F(PictureTest, RunStraddlingTheSecondChunkBorderAndThirdChunkOfOneByte) {
  // 8001 bytes: chunks of 4000, 4000 and 1. The run sits at bytes 4000/4001
  // and 8000/8001 of the stream.
  std::vector<uint8_t> data(8001, 0x01);
  data[3999] = 0xC3;
  data[4000] = 0x09;
  data[7999] = 0xC2;
  data[8000] = 0x0A;
  const Picture p = WritePicture(data);
  PrepareLinear();
  LoadPicture("preview.gfx", false, p.start, p.end);
  // 3999 ones, three 9s, 3998 ones, two 10s.
  EXPECT_EQ(Linear(3998), 0x01);
  EXPECT_EQ(Linear(3999), 0x09);
  EXPECT_EQ(Linear(4001), 0x09);
  EXPECT_EQ(Linear(4002), 0x01);
  EXPECT_EQ(Linear(7999), 0x01);
  EXPECT_EQ(Linear(8000), 0x0A);
  EXPECT_EQ(Linear(8001), 0x0A);
  EXPECT_EQ(Linear(8002), 0xEE);
}

TEST_F(PictureTest, LiteralAsTheOnlyByteOfTheLastChunk) {
  std::vector<uint8_t> data(8001, 0x05);
  data[8000] = 0x06;
  const Picture p = WritePicture(data);
  PrepareLinear();
  LoadPicture("preview.gfx", false, p.start, p.end);
  EXPECT_EQ(Linear(7999), 0x05);
  EXPECT_EQ(Linear(8000), 0x06);
  EXPECT_EQ(Linear(8001), 0xEE);
}

TEST_F(PictureTest, RunCountAsTheVeryLastByteIsDropped) {
  for (size_t size : {size_t{5}, size_t{4000}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> data(size - 1, 0x30);
    data.push_back(0xC4);
    const Picture p = WritePicture(data);
    PrepareLinear();
    LoadPicture("preview.gfx", false, p.start, p.end);
    EXPECT_EQ(Linear(static_cast<uint32_t>(size - 2)), 0x30);
    EXPECT_EQ(Linear(static_cast<uint32_t>(size - 1)), 0xEE);
  }
}

TEST_F(PictureTest, LinearOffsetsWrapAtSixteenBits) {
  // 65536 + 10 pixels: 1040 runs of 63 (65520), then 26 literals.
  std::vector<uint8_t> data;
  for (int i = 0; i < 1040; ++i) Append(data, {0xFF, 0x01});
  for (int i = 0; i < 26; ++i) data.push_back(static_cast<uint8_t>(0x40 + i));
  const Picture p = WritePicture(data);
  PrepareLinear();
  LoadPicture("preview.gfx", false, p.start, p.end);
  EXPECT_EQ(Linear(65519), 0x01);
  EXPECT_EQ(Linear(65520), 0x40);
  EXPECT_EQ(Linear(65535), 0x4F);
  // Pixel 65536 is at offset 0 again.
  EXPECT_EQ(Linear(0), 0x50);
  EXPECT_EQ(Linear(9), 0x59);
  EXPECT_EQ(Linear(10), 0x01);
}

TEST_F(PictureTest, PaletteTrailerIsConvertedToSixBits) {
  const Picture p = WritePicture({});  // exactly 897 bytes: empty pixel data
  ASSERT_EQ(p.end - p.start, 897);
  PrepareLinear();
  LoadPicture("preview.gfx", false, p.start, p.end);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(Vga.dac[i][0], i >> 2) << i;
    EXPECT_EQ(Vga.dac[i][1], (255 - i) >> 2) << i;
    EXPECT_EQ(Vga.dac[i][2], 0) << i;  // 3 becomes 0
  }
  EXPECT_EQ(Vga.dac[0][1], 63);  // 255 becomes 63
  for (uint32_t a = 0; a < 65536; ++a) ASSERT_EQ(Vga.planes[0][a], 0xEE);
}

TEST_F(PictureTest, RejectedHeaderOrMarkerLeavesScreenAndPaletteAlone) {
  struct Case {
    const char* what;
    int headerByte;  // -1: the trailer marker
    uint8_t value;
  };
  const Case cases[] = {{"manufacturer", 0, 0x0B}, {"version 3", 1, 3}, {"encoding", 2, 0},
                        {"bits per pixel", 3, 1},  {"planes", 65, 3},   {"marker", -1, 13},
                        {"marker zero", -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> header = Header();
    std::vector<uint8_t> trailer = Trailer();
    if (c.headerByte >= 0) {
      header[static_cast<size_t>(c.headerByte)] = c.value;
    } else {
      trailer[0] = c.value;
    }
    const Picture p = WritePicture({0x01, 0x02, 0xC3, 0x04}, header, trailer);
    PrepareLinear();
    LoadPicture("preview.gfx", false, p.start, p.end);
    ExpectUntouched();
  }
}

TEST_F(PictureTest, RegionBelowMinimumIsRefusedWithoutReadingTheFile) {
  // No preview.gfx at all: a refused region must not even open it.
  PrepareLinear();
  LoadPicture("preview.gfx", false, 100, 100 + 896);
  LoadPicture("preview.gfx", false, 100, 0);
  ExpectUntouched();
  // The same region read from a real file of junk is still refused.
  const Picture p = WritePicture({});
  LoadPicture("preview.gfx", false, p.start + 1, p.end);
  ExpectUntouched();
}

TEST_F(PictureTest, FileErrorsEndInTheRunTimeErrorReport) {
  PrepareLinear();
  // Missing file.
  EXPECT_THROW(LoadPicture("nothere.gfx", false, 0, 2000), ProgramEnd);
  // A region that reaches one byte past the end of the file.
  std::vector<uint8_t> data(100, 0x01);
  const Picture p = WritePicture(data);
  EXPECT_THROW(LoadPicture("preview.gfx", false, p.start, p.end + kTail + 1), ProgramEnd);
}

TEST_F(PictureTest, PlanarPictureRunsOnIntoTheNextPage) {
  InitPlanarMode();
  // 201 rows: row 200 of page 0 is row 0 of page 1. Every pixel's colour is
  // its column mod 64 plus its row's low bit times 64.
  std::vector<uint8_t> data;
  for (int y = 0; y < 201; ++y) {
    for (int x = 0; x < 320; ++x) data.push_back(static_cast<uint8_t>((x % 64) + 64 * (y & 1)));
  }
  data.push_back(0x77);  // the first pixel of row 201
  const Picture p = WritePicture(data);
  SetDrawPage(0);
  LoadPicture("preview.gfx", true, p.start, p.end);
  auto pixel = [](uint16_t page, int x, int y) {
    return Vga.planes[x % 4][16000u * page + 80u * static_cast<unsigned>(y) + static_cast<unsigned>(x) / 4];
  };
  EXPECT_EQ(pixel(0, 0, 0), 0);
  EXPECT_EQ(pixel(0, 5, 2), 5);
  EXPECT_EQ(pixel(0, 319, 199), 63 + 64);
  EXPECT_EQ(pixel(1, 0, 0), 0);     // row 200
  EXPECT_EQ(pixel(1, 130, 0), 2);   // 130 mod 64
  EXPECT_EQ(pixel(1, 0, 1), 0x77);  // row 201
  EXPECT_EQ(pixel(1, 1, 1), 0);
  // The map mask stays at the plane of the last pixel, x = 0.
  EXPECT_EQ(Vga.mapMask, 0x01);
}

TEST_F(PictureTest, PlanarPictureGoesIntoTheDrawPageOnly) {
  InitPlanarMode();
  const Picture p = WritePicture({0xC6, 0x2A});
  SetDrawPage(2);
  LoadPicture("preview.gfx", true, p.start, p.end);
  for (int plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(Vga.planes[plane][32000], 0x2A);
    EXPECT_EQ(Vga.planes[plane][0], 0);
  }
  EXPECT_EQ(Vga.planes[0][32001], 0x2A);
  EXPECT_EQ(Vga.planes[1][32001], 0x2A);
  EXPECT_EQ(Vga.planes[2][32001], 0);
  EXPECT_EQ(Vga.mapMask, 0x02);
}

}  // namespace
