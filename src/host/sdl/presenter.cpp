#include "host/sdl/presenter.h"

#include <algorithm>
#include <cstring>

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
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    Close();
    return false;
  }
  std::fill(shown_.begin(), shown_.end(), 0u);
  dirty_ = true;
  Draw();
  return true;
}

void Presenter::Close() {
  if (textTexture_) SDL_DestroyTexture(textTexture_);
  textTexture_ = nullptr;
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void Presenter::Show(const uint32_t* rgb) {
  if (!window_) return;
  if (!dirty_ && !showingText_ && std::memcmp(rgb, shown_.data(), shown_.size() * sizeof(uint32_t)) == 0)
    return;
  std::memcpy(shown_.data(), rgb, shown_.size() * sizeof(uint32_t));
  dirty_ = true;
  showingText_ = false;
  Draw();
}

void Presenter::ShowText(const uint32_t* rgb) {
  if (!window_) return;
  std::memcpy(text_.data(), rgb, text_.size() * sizeof(uint32_t));
  showingText_ = true;
  dirty_ = true;
  Draw();
}

// The text screen changes only when the console is written, so SDL's own
// scaling is cheap enough; smooth scaling keeps its thin strokes even.
void Presenter::DrawText() {
  if (!textTexture_) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    textTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     kTextPixelWidth, kTextPixelHeight);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (!textTexture_) return;
  }
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return;
  SDL_UpdateTexture(textTexture_, nullptr, text_.data(),
                    kTextPixelWidth * static_cast<int>(sizeof(uint32_t)));
  const SDL_Rect target = PictureRect(w, h, false);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, textTexture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
  dirty_ = false;
}

void Presenter::Repaint() {
  dirty_ = true;
  Draw();
}

void Presenter::ToggleFullscreen() {
  if (!window_) return;
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  Repaint();
}

// The picture is scaled on the CPU straight to its size in the window, so
// the renderer only copies it: SDL's own smooth scaling costs several times
// more and blurs every pixel edge.
bool Presenter::FitTexture() {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  target_ = PictureRect(w, h, integer_);
  if (target_.w <= 0 || target_.h <= 0) return false;
  if (texture_ && target_.w == scaler_.Width() && target_.h == scaler_.Height()) return true;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, target_.w, target_.h);
  if (!texture_) return false;
  scaler_.Fit(target_.w, target_.h);
  return true;
}

void Presenter::Draw() {
  if (!window_ || !dirty_) return;
  if (showingText_) {
    DrawText();
    return;
  }
  if (!FitTexture()) return;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  scaler_.Scale(shown_.data(), static_cast<uint32_t*>(pixels), static_cast<size_t>(pitch) / sizeof(uint32_t));
  SDL_UnlockTexture(texture_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target_);
  SDL_RenderPresent(renderer_);
  dirty_ = false;
}

}  // namespace host::sdl
