#include "host/sdl/presenter.h"

#include <algorithm>
#include <cstring>

#include "host/frame_rgb.h"
#include "host/sdl/window_icon.h"

namespace host::sdl {

SDL_Rect PictureRect(int w, int h, bool integer) {
  SDL_Rect r;
  r.w = std::min(w, h * 4 / 3);
  r.h = r.w * 3 / 4;
  if (integer) {
    // 5 across for 6 down makes 320x200 exactly 4:3; smaller windows take
    // the nearest whole pair that fits.
    const int down = h / kFrameHeight;
    const int across = std::min(w / kFrameWidth, std::max(1, (down * 5 + 3) / 6));
    if (down >= 1 && across >= 1) {
      r.w = across * kFrameWidth;
      r.h = down * kFrameHeight;
    }
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

namespace {

uint32_t RgbOf(const uint8_t* dac) {
  auto c = [](uint8_t v) { return uint32_t{DacLevel(v)}; };
  return c(dac[0]) << 16 | c(dac[1]) << 8 | c(dac[2]);
}

bool TakesRgbAsIs(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u &&
         f->Bmask == 0x000000FFu && f->Amask == 0;
}

}  // namespace

bool Presenter::Open(const char* title, const WindowOptions& options) {
  if (window_) return true;
  integer_ = options.integer;
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                             options.height, flags);
  if (!window_) return false;
  SetWindowIcon(window_);
  if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_SetWindowMinimumSize(window_, kFrameWidth, kFrameHeight * 6 / 5);
  if (!SDL_GetWindowSurface(window_)) {
    Close();
    return false;
  }
  std::fill(indexed_.begin(), indexed_.end(), uint8_t{0});
  std::fill(rgb_.begin(), rgb_.end(), 0u);
  std::fill(std::begin(colours_), std::end(colours_), 0u);
  redrawAll_ = true;
  showingText_ = false;
  Draw();
  return true;
}

void Presenter::Close() {
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  surface_ = nullptr;
}

void Presenter::Show(const IndexedFrame& frame) {
  if (!window_) return;
  // Text mode shows as black: every pixel colour 0, every colour black.
  static const uint8_t kBlank[kFrameWidth * kFrameHeight] = {};
  const uint8_t* pixels = frame.text ? kBlank : frame.pixels;
  uint32_t colours[256];
  bool colourChanged[256];
  bool anyColourChanged = false;
  for (int i = 0; i < 256; ++i) {
    colours[i] = frame.text ? 0u : RgbOf(frame.dac + 3 * i);
    colourChanged[i] = colours[i] != colours_[i];
    anyColourChanged = anyColourChanged || colourChanged[i];
  }
  bool anyRow = false;
  for (int y = 0; y < kFrameHeight; ++y) {
    const size_t at = static_cast<size_t>(y) * kFrameWidth;
    const uint8_t* row = pixels + at;
    uint8_t* old = indexed_.data() + at;
    if (!anyColourChanged && std::memcmp(row, old, kFrameWidth) == 0) continue;
    // A pixel looks different where its index or its index's colour changed;
    // only the columns from the first such pixel to the last are redrawn.
    auto differs = [&](int x) { return row[x] != old[x] || colourChanged[row[x]]; };
    int from = 0;
    while (from < kFrameWidth && !differs(from)) ++from;
    if (from == kFrameWidth) continue;
    int to = kFrameWidth;
    while (!differs(to - 1)) --to;
    std::memcpy(old + from, row + from, static_cast<size_t>(to - from));
    uint32_t* out = rgb_.data() + at;
    for (int x = from; x < to; ++x) out[x] = colours[row[x]];
    SharpScaler::ColumnRange& c = changed_[y];
    c = c.from < c.to ? SharpScaler::ColumnRange{std::min(c.from, from), std::max(c.to, to)}
                      : SharpScaler::ColumnRange{from, to};
    anyRow = true;
  }
  std::memcpy(colours_, colours, sizeof colours_);
  if (showingText_) {
    showingText_ = false;
    redrawAll_ = true;
  }
  if (anyRow || redrawAll_) Draw();
}

void Presenter::ShowText(const uint32_t* rgb) {
  if (!window_) return;
  std::memcpy(text_.data(), rgb, text_.size() * sizeof(uint32_t));
  showingText_ = true;
  Draw();
}

// The text screen changes only when the console is written, so SDL's own
// scaling is cheap enough; smooth scaling keeps its thin strokes even.
void Presenter::DrawText(SDL_Surface* surface) {
  const SDL_Rect target = PictureRect(surface->w, surface->h, false);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_Surface* text = SDL_CreateRGBSurfaceWithFormatFrom(text_.data(), kTextPixelWidth, kTextPixelHeight, 32,
                                                         kTextPixelWidth * static_cast<int>(sizeof(uint32_t)),
                                                         SDL_PIXELFORMAT_RGB888);
  if (!text) return;
  SDL_Surface* same =
      text->format->format == surface->format->format ? text : SDL_ConvertSurface(text, surface->format, 0);
  if (same &&
      (surface->format->BytesPerPixel != 4 || SDL_SoftStretchLinear(same, nullptr, surface, &target) != 0)) {
    SDL_Rect to = target;
    SDL_BlitScaled(same, nullptr, surface, &to);
  }
  if (same && same != text) SDL_FreeSurface(same);
  SDL_FreeSurface(text);
  SDL_UpdateWindowSurface(window_);
  // The picture's rows are gone from the surface.
  redrawAll_ = true;
  resend_ = false;
}

void Presenter::Repaint() {
  resend_ = true;
  Draw();
}

void Presenter::ToggleFullscreen() {
  if (!window_) return;
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  Repaint();
}

// A new window surface (first draw, resize, fullscreen, after the text
// screen) is cleared once; from then on the borders stay black and only the
// picture's rows are drawn.
bool Presenter::FitSurface(SDL_Surface* surface) {
  if (surface == surface_ && surface->w == surfaceWidth_ && surface->h == surfaceHeight_ && !redrawAll_) {
    return true;
  }
  surface_ = surface;
  surfaceWidth_ = surface->w;
  surfaceHeight_ = surface->h;
  target_ = PictureRect(surface->w, surface->h, integer_);
  if (target_.w <= 0 || target_.h <= 0) return false;
  scaler_.Fit(target_.w, target_.h);
  direct_ = TakesRgbAsIs(surface->format);
  if (!direct_) staging_.assign(static_cast<size_t>(target_.w) * static_cast<size_t>(target_.h), 0u);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  std::fill(std::begin(changed_), std::end(changed_), SharpScaler::ColumnRange{0, kFrameWidth});
  redrawAll_ = true;
  return true;
}

// The picture is scaled on the CPU straight into the window's own surface,
// and only the rows drawn are sent to the display: no renderer, no texture
// and no copy between them.
void Presenter::Draw() {
  if (!window_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  if (showingText_) {
    DrawText(surface);
    return;
  }
  if (!FitSurface(surface)) return;
  const bool all = redrawAll_;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  auto* base = static_cast<uint8_t*>(surface->pixels);
  const size_t pitch = static_cast<size_t>(surface->pitch);
  uint8_t* picture = base + static_cast<size_t>(target_.y) * pitch +
                     static_cast<size_t>(target_.x) * surface->format->BytesPerPixel;
  spans_.clear();
  if (direct_) {
    scaler_.ScaleChanged(rgb_.data(), changed_, reinterpret_cast<uint32_t*>(picture),
                         pitch / sizeof(uint32_t), spans_);
  } else {
    const size_t width = static_cast<size_t>(target_.w);
    scaler_.ScaleChanged(rgb_.data(), changed_, staging_.data(), width, spans_);
    for (const SharpScaler::RowSpan& s : spans_) {
      SDL_ConvertPixels(target_.w, s.end - s.begin, SDL_PIXELFORMAT_RGB888,
                        staging_.data() + static_cast<size_t>(s.begin) * width,
                        static_cast<int>(width * sizeof(uint32_t)), surface->format->format,
                        picture + static_cast<size_t>(s.begin) * pitch, surface->pitch);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  std::fill(std::begin(changed_), std::end(changed_), SharpScaler::ColumnRange{0, 0});
  redrawAll_ = false;
  if (all || resend_) {
    resend_ = false;
    SDL_UpdateWindowSurface(window_);
    return;
  }
  if (spans_.empty()) return;
  rects_.clear();
  for (const SharpScaler::RowSpan& s : spans_) {
    rects_.push_back(SDL_Rect{target_.x + s.left, target_.y + s.begin, s.right - s.left, s.end - s.begin});
  }
  SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
}

}  // namespace host::sdl
