// The picture drawn by the graphics card through SDL's OpenGL renderer: the
// 320x200 picture as a texture, enlarged by whole numbers with nearest
// sampling into a second texture, and that one drawn to the window with
// linear filtering, which blends only the pixels on the edge between two
// VGA pixels ("sharp bilinear"). The CPU sends the picture and nothing more.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "host/sdl/presenter.h"
#include "host/sdl/sdl_handles.h"
#include "host/sdl/window_painter.h"

namespace host::sdl {
namespace {

// Past this the window's back buffer alone would take gigabytes: refused.
constexpr int kLargestSide = 16384;
// Caps the enlarged texture at 12 x 320 by 12 x 200, that is 3840x2400; linear filtering does the
// rest of the way to a larger window.
constexpr int kMostWhole = 12;

// Mesa's renderers that run on the CPU.
bool DrawnOnTheCpu() {
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned kRenderer = 0x1F01;
  const unsigned char* name = get ? get(kRenderer) : nullptr;
  // A renderer that cannot be named counts as one on the CPU.
  if (!name) return true;
  std::string n(reinterpret_cast<const char*>(name));
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* soft : {"llvmpipe", "softpipe", "software", "swrast", "swiftshader", "lavapipe"}) {
    if (n.find(soft) != std::string::npos) return true;
  }
  return false;
}

class GlPainter final : public WindowPainter {
 public:
  GlPainter(RendererHandle renderer, TextureHandle source, bool integer)
      : renderer_(std::move(renderer)), source_(std::move(source)), integer_(integer) {}
  const char* Name() const override { return "gl"; }
  bool DrawPicture(const uint32_t* rgb, const SharpScaler::ColumnRange* changed, bool all) override;
  void DrawText(const uint32_t* rgb) override;
  void Resend() override {}  // every draw draws the whole window

 private:
  // The textures go before the renderer they belong to (members are
  // destroyed last first).
  RendererHandle renderer_;
  TextureHandle source_;
  bool integer_;
  TextureHandle whole_;
  TextureHandle text_;
  int nx_ = 0;
  int ny_ = 0;
};

bool GlPainter::DrawPicture(const uint32_t* rgb, const SharpScaler::ColumnRange* changed, bool all) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0 || w > kLargestSide || h > kLargestSide)
    return false;
  const SDL_Rect target = PictureRect(w, h, integer_);
  if (target.w <= 0 || target.h <= 0) return false;
  // Only the band of changed rows goes to the card.
  int y0 = kFrameHeight, y1 = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    if (all || changed[y].from < changed[y].to) {
      y0 = std::min(y0, y);
      y1 = y + 1;
    }
  }
  if (y0 < y1) {
    const SDL_Rect band{0, y0, kFrameWidth, y1 - y0};
    SDL_UpdateTexture(source_.get(), &band, rgb + static_cast<size_t>(y0) * kFrameWidth,
                      kFrameWidth * static_cast<int>(sizeof(uint32_t)));
  }
  const int nx = std::clamp(static_cast<int>(std::lround(target.w / double{kFrameWidth})), 1, kMostWhole);
  const int ny = std::clamp(static_cast<int>(std::lround(target.h / double{kFrameHeight})), 1, kMostWhole);
  const bool exact = target.w == nx * kFrameWidth && target.h == ny * kFrameHeight;
  if (!exact && (nx != nx_ || ny != ny_ || !whole_)) {
    whole_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                   nx * kFrameWidth, ny * kFrameHeight));
    if (!whole_) return false;
    SDL_SetTextureScaleMode(whole_.get(), SDL_ScaleModeLinear);
    nx_ = nx;
    ny_ = ny;
  }
  if (!exact) {
    SDL_SetRenderTarget(renderer_.get(), whole_.get());
    SDL_RenderCopy(renderer_.get(), source_.get(), nullptr, nullptr);
    SDL_SetRenderTarget(renderer_.get(), nullptr);
  }
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), exact ? source_.get() : whole_.get(), nullptr, &target);
  SDL_RenderPresent(renderer_.get());
  return true;
}

void GlPainter::DrawText(const uint32_t* rgb) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0 || w > kLargestSide || h > kLargestSide) return;
  if (!text_) {
    text_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  kTextPixelWidth, kTextPixelHeight));
    if (!text_) return;
    SDL_SetTextureScaleMode(text_.get(), SDL_ScaleModeLinear);
  }
  SDL_UpdateTexture(text_.get(), nullptr, rgb, kTextPixelWidth * static_cast<int>(sizeof(uint32_t)));
  const SDL_Rect target = PictureRect(w, h, false);
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  if (target.w > 0 && target.h > 0) SDL_RenderCopy(renderer_.get(), text_.get(), nullptr, &target);
  SDL_RenderPresent(renderer_.get());
}

}  // namespace

std::unique_ptr<WindowPainter> MakeGlPainter(SDL_Window* window, bool integer, bool hardwareOnly) {
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) return nullptr;
  RendererHandle renderer;
  for (const char* name : {"opengl", "opengles2"}) {
    for (int i = 0; !renderer && i < SDL_GetNumRenderDrivers(); ++i) {
      SDL_RendererInfo info;
      if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, name) == 0) {
        renderer.reset(SDL_CreateRenderer(window, i, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE));
      }
    }
  }
  if (!renderer) return nullptr;
  if (hardwareOnly && DrawnOnTheCpu()) return nullptr;
  TextureHandle source(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                         kFrameWidth, kFrameHeight));
  if (!source) return nullptr;
  SDL_SetTextureScaleMode(source.get(), SDL_ScaleModeNearest);
  return std::make_unique<GlPainter>(std::move(renderer), std::move(source), integer);
}

}  // namespace host::sdl
