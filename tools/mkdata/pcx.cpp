#include "pcx.h"

#include <stdexcept>
#include <string>

namespace mkdata {

namespace {

struct Token {
  uint8_t value;
  uint8_t count;  // 1..63
};

size_t TokenCost(Token t) {
  return (t.count == 1 && t.value < 0xC0) ? 1 : 2;
}

std::vector<std::vector<Token>> TokeniseRows(const std::vector<uint8_t>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    throw std::runtime_error("EncodePcx: pixel count does not match width x height");
  std::vector<std::vector<Token>> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    int x = 0;
    while (x < width) {
      int n = 1;
      while (x + n < width && n < 63 && row[x + n] == row[x]) ++n;
      rows[static_cast<size_t>(y)].push_back({row[x], static_cast<uint8_t>(n)});
      x += n;
    }
  }
  return rows;
}

size_t RowsCost(const std::vector<std::vector<Token>>& rows) {
  size_t bytes = 0;
  for (const auto& row : rows)
    for (Token t : row) bytes += TokenCost(t);
  return bytes;
}

void Put16(std::vector<uint8_t>& out, size_t at, int v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

size_t NaturalPcxSize(const std::vector<uint8_t>& pixels, int width, int height) {
  return kPcxHeaderSize + RowsCost(TokeniseRows(pixels, width, height)) + kPcxTrailerSize;
}

std::vector<uint8_t> EncodePcx(const std::vector<uint8_t>& pixels, int width, int height,
                               const Palette& palette, size_t targetSize) {
  auto rows = TokeniseRows(pixels, width, height);
  const size_t natural = kPcxHeaderSize + RowsCost(rows) + kPcxTrailerSize;
  if (natural > targetSize)
    throw std::runtime_error("EncodePcx: picture needs " + std::to_string(natural) + " bytes, more than " +
                             std::to_string(targetSize) + "; it has too much detail");
  size_t missing = targetSize - natural;

  // Peel single pixels off runs: a run of n >= 3 below 0xC0 grows by one byte
  // per pixel peeled off as a literal, down to a run of 2. Pixels of 0xC0 and
  // above can only leave as a run of their own (two bytes).
  for (auto& row : rows) {
    if (missing == 0) break;
    std::vector<Token> split;
    split.reserve(row.size());
    for (Token t : row) {
      while (missing > 0 && t.count >= 3 && t.value < 0xC0) {
        --t.count;
        split.push_back({t.value, 1});
        --missing;
      }
      while (missing >= 2 && t.count >= 2 && t.value >= 0xC0) {
        --t.count;
        split.push_back({t.value, 1});
        missing -= 2;
      }
      split.push_back(t);
    }
    row.swap(split);
  }
  if (missing != 0)
    throw std::runtime_error("EncodePcx: cannot reach " + std::to_string(targetSize) + " bytes, " +
                             std::to_string(missing) + " short; the picture has too few runs to split");

  std::vector<uint8_t> out(kPcxHeaderSize, 0);
  out[0] = 0x0A;  // ZSoft
  out[1] = 5;     // version 3.0 with 256-colour palette
  out[2] = 1;     // RLE
  out[3] = 8;     // bits per pixel
  Put16(out, 4, 0);
  Put16(out, 6, 0);
  Put16(out, 8, width - 1);
  Put16(out, 10, height - 1);
  // Resolution fields hold the screen the picture was painted on.
  Put16(out, 12, 320);
  Put16(out, 14, 200);
  for (size_t i = 0; i < 48; ++i) out[16 + i] = To8Bit(palette[i]);
  out[65] = 1;  // planes
  Put16(out, 66, width + (width & 1));
  Put16(out, 68, 1);  // colour palette
  Put16(out, 70, 320);
  Put16(out, 72, 200);

  for (const auto& row : rows) {
    for (Token t : row) {
      if (TokenCost(t) == 1) {
        out.push_back(t.value);
      } else {
        out.push_back(static_cast<uint8_t>(0xC0 + t.count));
        out.push_back(t.value);
      }
    }
    // An odd width would need a pad byte per line; every picture here is 320 wide.
    if (width & 1) throw std::runtime_error("EncodePcx: odd widths are not supported");
  }
  out.push_back(12);
  for (uint8_t c : palette) out.push_back(To8Bit(c));
  if (out.size() != targetSize) throw std::logic_error("EncodePcx: size bookkeeping is wrong");
  return out;
}

DemoDecoded DecodePcxLikeDemo(const uint8_t* file, size_t size) {
  DemoDecoded result;
  if (size < kPcxHeaderSize + kPcxTrailerSize) return result;
  if (file[0] != 0x0A || file[1] != 5 || file[2] != 1 || file[3] != 8 || file[65] != 1) return result;
  const size_t trailer = size - kPcxTrailerSize;
  if (file[trailer] != 12) return result;
  for (size_t i = 0; i < 768; ++i) result.palette[i] = static_cast<uint8_t>(file[trailer + 1 + i] >> 2);
  result.ok = true;

  // Chunked exactly like the loader: a run byte that ends a chunk takes its
  // value from the first byte of the next chunk.
  size_t readPos = kPcxHeaderSize;
  const size_t dataEnd = trailer;
  std::vector<uint8_t> buffer;
  auto fill = [&]() {
    const size_t count = (dataEnd - readPos >= 4000) ? 4000 : dataEnd - readPos;
    buffer.assign(file + readPos, file + readPos + count);
    readPos += count;
  };
  do {
    fill();
    size_t k = 0;
    while (k < buffer.size()) {
      const uint8_t b = buffer[k];
      size_t n = 1;
      uint8_t v = b;
      if (b >= 0xC1) {
        n = static_cast<size_t>(b - 0xC0);
        if (k + 1 < buffer.size()) {
          v = buffer[k + 1];
          k += 2;
        } else {
          fill();
          if (buffer.empty()) break;
          v = buffer[0];
          k = 1;
        }
      } else {
        ++k;
      }
      result.pixels.insert(result.pixels.end(), n, v);
    }
  } while (dataEnd > readPos);
  return result;
}

}  // namespace mkdata
