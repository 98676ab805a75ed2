// The picture scaled on the CPU straight into the window's own surface, and
// only the rows drawn sent to the display: no renderer, no texture and no
// copy between them. The path that works on every display.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/sdl/presenter.h"
#include "host/sdl/sdl_handles.h"
#include "host/sdl/window_painter.h"

namespace host::sdl {
namespace {

bool TakesRgbAsIs(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u &&
         f->Bmask == 0x000000FFu && f->Amask == 0;
}

// The window's surface, or null for a window whose surface SDL would size
// past what an int holds (its X11 surface size wraps round, and the
// allocation with it): such a window is not drawn.
SDL_Surface* SurfaceOf(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window, &w, &h);
  if (int64_t{w} * int64_t{h} * 4 > int64_t{INT32_MAX}) return nullptr;
  return SDL_GetWindowSurface(window);
}

class CpuPainter final : public WindowPainter {
 public:
  CpuPainter(SDL_Window* window, bool integer) : window_(window), integer_(integer) {
    std::fill(std::begin(everyColumn_), std::end(everyColumn_), SharpScaler::ColumnRange{0, kFrameWidth});
  }
  const char* Name() const override { return "cpu"; }
  bool DrawPicture(const uint32_t* rgb, const SharpScaler::ColumnRange* changed, bool all) override;
  void DrawText(const uint32_t* rgb) override;
  void Resend() override { resend_ = true; }

 private:
  bool FitSurface(SDL_Surface* surface, bool all);

  SDL_Window* window_;
  bool integer_;
  SDL_Surface* surface_ = nullptr;  // the window's, as last drawn into
  int surfaceWidth_ = 0;
  int surfaceHeight_ = 0;
  bool direct_ = false;    // the surface takes 0x00RRGGBB pixels as they are
  bool redrawAll_ = true;  // the surface is new or its contents are unknown
  bool resend_ = false;    // the display lost what it showed
  SharpScaler scaler_;
  SDL_Rect target_{};  // the picture inside the window
  SharpScaler::ColumnRange everyColumn_[kFrameHeight];
  std::vector<uint32_t> staging_;  // scaled rows for a surface of another format
  std::vector<SharpScaler::RowSpan> spans_;
  std::vector<SDL_Rect> rects_;
};

// A new window surface (first draw, resize, fullscreen, after the text
// screen) is cleared once; from then on the borders stay black and only the
// picture's rows are drawn. A surface with no room for the picture is
// forgotten, so the one after it is fitted afresh whatever its address.
bool CpuPainter::FitSurface(SDL_Surface* surface, bool all) {
  if (surface == surface_ && surface->w == surfaceWidth_ && surface->h == surfaceHeight_ && !redrawAll_ &&
      !all) {
    return true;
  }
  surface_ = nullptr;
  const SDL_Rect target = PictureRect(surface->w, surface->h, integer_);
  if (target.w <= 0 || target.h <= 0) return false;
  target_ = target;
  scaler_.Fit(target_.w, target_.h);
  direct_ = TakesRgbAsIs(surface->format);
  if (!direct_) staging_.assign(static_cast<size_t>(target_.w) * static_cast<size_t>(target_.h), 0u);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  surface_ = surface;
  surfaceWidth_ = surface->w;
  surfaceHeight_ = surface->h;
  redrawAll_ = true;
  return true;
}

bool CpuPainter::DrawPicture(const uint32_t* rgb, const SharpScaler::ColumnRange* changed, bool all) {
  SDL_Surface* surface = SurfaceOf(window_);
  if (!surface) {
    // Too big for a surface: nothing is drawn until a size that fits.
    surface_ = nullptr;
    return false;
  }
  if (!FitSurface(surface, all)) return false;
  const bool whole = redrawAll_;
  if (whole) changed = everyColumn_;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  auto* base = static_cast<uint8_t*>(surface->pixels);
  const size_t pitch = static_cast<size_t>(surface->pitch);
  uint8_t* picture = base + static_cast<size_t>(target_.y) * pitch +
                     static_cast<size_t>(target_.x) * surface->format->BytesPerPixel;
  spans_.clear();
  if (direct_) {
    scaler_.ScaleChanged(rgb, changed, reinterpret_cast<uint32_t*>(picture), pitch / sizeof(uint32_t),
                         spans_);
  } else {
    const size_t width = static_cast<size_t>(target_.w);
    scaler_.ScaleChanged(rgb, changed, staging_.data(), width, spans_);
    for (const SharpScaler::RowSpan& s : spans_) {
      SDL_ConvertPixels(target_.w, s.end - s.begin, SDL_PIXELFORMAT_RGB888,
                        staging_.data() + static_cast<size_t>(s.begin) * width,
                        static_cast<int>(width * sizeof(uint32_t)), surface->format->format,
                        picture + static_cast<size_t>(s.begin) * pitch, surface->pitch);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  redrawAll_ = false;
  if (whole || resend_) {
    resend_ = false;
    SDL_UpdateWindowSurface(window_);
    return true;
  }
  if (spans_.empty()) return true;
  rects_.clear();
  for (const SharpScaler::RowSpan& s : spans_) {
    rects_.push_back(SDL_Rect{target_.x + s.left, target_.y + s.begin, s.right - s.left, s.end - s.begin});
  }
  SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  return true;
}

// The text screen changes only when the console is written, so SDL's own
// scaling is cheap enough; smooth scaling keeps its thin strokes even.
void CpuPainter::DrawText(const uint32_t* rgb) {
  SDL_Surface* surface = SurfaceOf(window_);
  if (!surface) {
    surface_ = nullptr;
    return;
  }
  const SDL_Rect target = PictureRect(surface->w, surface->h, false);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  // The picture's rows are gone from the surface.
  redrawAll_ = true;
  resend_ = false;
  if (target.w <= 0 || target.h <= 0) return;
  const SurfaceHandle text(SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(rgb), kTextPixelWidth, kTextPixelHeight, 32,
      kTextPixelWidth * static_cast<int>(sizeof(uint32_t)), SDL_PIXELFORMAT_RGB888));
  if (!text) return;
  SurfaceHandle converted;
  SDL_Surface* same = text.get();
  if (text->format->format != surface->format->format) {
    converted.reset(SDL_ConvertSurface(text.get(), surface->format, 0));
    same = converted.get();
  }
  if (same &&
      (surface->format->BytesPerPixel != 4 || SDL_SoftStretchLinear(same, nullptr, surface, &target) != 0)) {
    SDL_Rect to = target;
    SDL_BlitScaled(same, nullptr, surface, &to);
  }
  SDL_UpdateWindowSurface(window_);
}

}  // namespace

std::unique_ptr<WindowPainter> MakeCpuPainter(SDL_Window* window, bool integer) {
  if (!SurfaceOf(window)) return nullptr;
  return std::make_unique<CpuPainter>(window, integer);
}

}  // namespace host::sdl
