/*
 * Builds the graphics file as one zeroed buffer of fixed size and copies each generated block to
 * its offset from the layout. Every copy must fill its range exactly, or the build stops with an
 * exception. The modules are split: their headers go into the graphics file, and their own files
 * keep zeros there.
 */
#include "dataset.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "glyphs.h"
#include "intro.h"
#include "music/modules.h"
#include "palettes.h"
#include "pcx.h"
#include "points.h"
#include "resources/layout.h"
#include "wave.h"

namespace mkdata {

namespace {

// Copies bytes to [at, end) and throws unless they fill it exactly: 10 bytes at 100 need an end of
// 110. A block that is too long thus can't run into its neighbour, nor a short one leave a gap.
void Place(std::vector<uint8_t>& file, int32_t at, const std::vector<uint8_t>& bytes, int32_t end) {
  if (at + static_cast<int32_t>(bytes.size()) != end)
    throw std::logic_error("block at " + std::to_string(at) + " is " + std::to_string(bytes.size()) +
                           " bytes, its range " + std::to_string(end - at));
  std::copy(bytes.begin(), bytes.end(), file.begin() + at);
}

std::vector<uint8_t> PaletteBytes(const Palette& p) {
  return {p.begin(), p.end()};
}

// The encoder is given the size of the range, the same one Place then holds the result to.
std::vector<uint8_t> Encode(const IndexedPicture& pic, int32_t start, int32_t end) {
  return EncodePcx(pic.pixels, pic.width, pic.height, pic.palette, static_cast<size_t>(end - start));
}

}  // namespace

// Works on a copy, so the caller's module keeps its header. The module must be at least
// kModuleHeaderSize bytes long.
std::vector<uint8_t> BlankModuleFile(const std::vector<uint8_t>& module) {
  std::vector<uint8_t> file = module;
  std::fill(file.begin(), file.begin() + layout::kModuleHeaderSize, uint8_t{0});
  return file;
}

DataSet BuildDataSet() {
  DataSet set;
  std::vector<uint8_t>& gfx = set.gfx;
  gfx.assign(static_cast<size_t>(layout::kGfxSize), 0);

  Place(gfx, layout::kDotRecords, SerialisePointData(BuildPointData()), layout::kPointDataEnd);
  gfx[layout::kUnusedByte] = 0;

  // The carpet bitmap's last byte is also the red of the dot field's entry 0,
  // so both must agree on it.
  std::vector<uint8_t> bitmap = WaveBitmap();
  const Palette dotPalette = DotFieldPalette();
  if (bitmap.back() != dotPalette[0]) throw std::logic_error("wave bitmap and dot field palette disagree");
  Place(gfx, layout::kWaveBitmap, bitmap, layout::kWaveBitmapEnd);
  // The end passed here is the start of the next block, so this also checks that the palettes lie
  // back to back.
  Place(gfx, layout::kDotFieldPalette, PaletteBytes(dotPalette), layout::kWavePalette);
  Place(gfx, layout::kWavePalette, PaletteBytes(WavePalette()), layout::kFirePalette);
  Place(gfx, layout::kFirePalette, PaletteBytes(FirePalette()), layout::kIntroPicture);

  // Made before the glyph sheet, which is drawn with this picture's palette.
  const IndexedPicture intro =
      IntroPicture(static_cast<size_t>(layout::kIntroPictureEnd - layout::kIntroPicture));
  Place(gfx, layout::kIntroPicture, Encode(intro, layout::kIntroPicture, layout::kIntroPictureEnd),
        layout::kIntroPictureEnd);
  Place(gfx, layout::kGlyphSheet,
        Encode(GlyphSheet(intro.palette), layout::kGlyphSheet, layout::kGlyphSheetEnd),
        layout::kGlyphSheetEnd);
  Place(gfx, layout::kWavePicture, Encode(WavePicture(), layout::kWavePicture, layout::kWavePictureEnd),
        layout::kWavePictureEnd);
  // 115322..117370 stays zero: nothing reads it.

  const int32_t headers[3] = {layout::kModule1Header, layout::kModule2Header, layout::kModule3Header};
  const int32_t sizes[3] = {layout::kModule1Size, layout::kModule2Size, layout::kModule3Size};
  for (int n = 0; n < 3; ++n) {
    const std::vector<uint8_t> module = music::ComposeModule(n + 1);
    // The whole module is measured here, since Place below sees only its header.
    if (module.size() != static_cast<size_t>(sizes[n]))
      throw std::runtime_error("module " + std::to_string(n + 1) + " has " + std::to_string(module.size()) +
                               " bytes, expected " + std::to_string(sizes[n]));
    // Modules are numbered from 1 but the arrays from 0: n = 0 composes module 1 and uses
    // headers[0].
    Place(gfx, headers[n], {module.begin(), module.begin() + layout::kModuleHeaderSize},
          headers[n] + layout::kModuleHeaderSize);
    set.modules[static_cast<size_t>(n)] = BlankModuleFile(module);
  }
  return set;
}

}  // namespace mkdata
