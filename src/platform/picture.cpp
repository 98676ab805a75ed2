#include "platform/picture.h"

#include <cstdint>

#include "platform/palette.h"
#include "platform/vga.h"
#include "runtime/byte_file.h"

int32_t PictureReadPos = 0;

namespace {

constexpr int32_t kHeaderSize = 128;
constexpr int32_t kTrailerSize = 769;
constexpr uint16_t kChunkSize = 4000;
constexpr uint8_t kPaletteMarker = 12;

// The working storage of one load; it lives only as long as the call.
struct PictureLoad {
  ByteFile file;
  bool planar = false;
  int32_t end = 0;
  uint8_t header[kHeaderSize] = {};
  PaletteBlock palette = {};
  uint8_t PictureBuffer[kChunkSize] = {};
  uint16_t count = 0;  // bytes in the current chunk
  uint16_t x = 0;
  uint16_t y = 0;
};

bool HeaderAccepted(const uint8_t* h) {
  return h[0] == 0x0A && h[1] == 5 && h[2] == 1 && h[3] == 8 && h[65] == 1;
}

// Returns false when the trailer does not start with the marker: then the DAC
// stays as it was and nothing is drawn.
bool ReadPicturePalette(PictureLoad& p, int32_t start) {
  p.file.Seek(p.end - kTrailerSize);
  p.file.Read(p.PictureBuffer, kTrailerSize);
  if (p.PictureBuffer[0] != kPaletteMarker) return false;
  for (int i = 0; i < 768; ++i) p.palette[i] = static_cast<uint8_t>(p.PictureBuffer[1 + i] >> 2);
  // No retrace wait: the colours change under whatever is on screen.
  SetPaletteBlock(p.palette, 0, 255);
  p.file.Seek(start + kHeaderSize);
  return true;
}

// The file position equals PictureReadPos whenever this runs.
void FillPictureBuffer(PictureLoad& p) {
  const int32_t dataEnd = p.end - kTrailerSize;
  if (dataEnd - kChunkSize >= PictureReadPos) {
    p.count = kChunkSize;
  } else {
    p.count = static_cast<uint16_t>(dataEnd - PictureReadPos);
  }
  if (p.count == 0) return;
  p.file.Read(p.PictureBuffer, p.count);
  PictureReadPos += p.count;
}

void PutPicturePixel(PictureLoad& p, uint8_t v) {
  if (p.planar) {
    PutPixelPlanar(p.x, p.y, v);
  } else {
    // 16-bit offset: a stream longer than the window wraps to its start.
    StoreByte(kVideoSegment, static_cast<uint16_t>(320u * p.y + p.x), v);
  }
  if (p.x == 319) {
    p.x = 0;
    p.y = static_cast<uint16_t>(p.y + 1);
  } else {
    p.x = static_cast<uint16_t>(p.x + 1);
  }
}

// Byte k of a chunk (1-based) is PictureBuffer[k - 1]. Runs and literals take
// no notice of rows, and a run whose count byte ends a chunk takes its value
// from the first byte of the next one.
void DecodePicture(PictureLoad& p) {
  p.x = 0;
  p.y = 0;
  const int32_t dataEnd = p.end - kTrailerSize;
  do {
    FillPictureBuffer(p);
    if (p.count == 0) return;
    uint32_t k = 1;
    while (k <= p.count) {
      const uint8_t b = p.PictureBuffer[k - 1];
      uint8_t n = 1;
      uint8_t v = b;
      if (b >= 0xC1) {
        n = static_cast<uint8_t>(b - 0xC0);
        if (k <= static_cast<uint32_t>(p.count) - 1) {
          v = p.PictureBuffer[k];
          k += 2;
        } else {
          FillPictureBuffer(p);
          if (p.count != 0) {
            v = p.PictureBuffer[0];
            k = 2;
          }
        }
      } else {
        // 0xC0 is a literal pixel, not an empty run.
        k += 1;
      }
      // A count byte that ends the data finds no value: the run is dropped.
      if (p.count == 0) return;
      for (uint8_t i = 0; i < n; ++i) PutPicturePixel(p, v);
    }
  } while (dataEnd > PictureReadPos);
}

}  // namespace

void LoadPicture(const char* name, bool planar, int32_t start, int32_t end) {
  // The chunk arithmetic needs room for the header and the trailer; a shorter
  // region is refused before anything is read.
  if (static_cast<int64_t>(end) - kTrailerSize < static_cast<int64_t>(start) + kHeaderSize) return;
  PictureLoad p;
  p.planar = planar;
  p.end = end;
  p.file.Open(name, 1);
  p.file.Seek(start);
  p.file.Read(p.header, kHeaderSize);
  if (HeaderAccepted(p.header) && ReadPicturePalette(p, start)) {
    PictureReadPos = start + kHeaderSize;
    DecodePicture(p);
  }
  p.file.Close();
}
