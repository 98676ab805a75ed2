#include "host/sdl/presenter.h"

#include <algorithm>
#include <cstring>

namespace host::sdl {

namespace {

constexpr int kInitialWidth = 960;
constexpr int kInitialHeight = 720;

// The largest 4:3 rectangle centred in a w x h output.
SDL_Rect FourThreeInside(int w, int h) {
  SDL_Rect r;
  r.w = std::min(w, h * 4 / 3);
  r.h = r.w * 3 / 4;
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

}  // namespace

bool Presenter::Open(const char* title) {
  if (window_) return true;
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kInitialWidth,
                             kInitialHeight, SDL_WINDOW_RESIZABLE);
  if (!window_) return false;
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
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void Presenter::Show(const uint32_t* rgb) {
  if (!window_) return;
  if (!dirty_ && std::memcmp(rgb, shown_.data(), shown_.size() * sizeof(uint32_t)) == 0) return;
  std::memcpy(shown_.data(), rgb, shown_.size() * sizeof(uint32_t));
  dirty_ = true;
  Draw();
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
  target_ = FourThreeInside(w, h);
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
