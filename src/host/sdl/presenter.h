// The window the show appears in. Lives on the main thread only: it opens,
// shows 320x200 RGB pictures at 4:3 with crisp, even pixels, and closes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/sdl/preview_options.h"
#include "host/sharp_scale.h"
#include "host/text_screen.h"

namespace host::sdl {

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;

// Where the picture goes in a w x h output: the largest 4:3 rectangle, or with
// integer the largest whole multiple of the 320x200 pixels (horizontal and
// vertical factors as near 5:6 as whole numbers allow), centred.
SDL_Rect PictureRect(int w, int h, bool integer);

class Presenter {
 public:
  Presenter() = default;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;
  ~Presenter() { Close(); }

  bool Open(const char* title, const WindowOptions& options = {});
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  Uint32 WindowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }

  // rgb: 320 x 200 pixels of 0x00RRGGBB. An unchanged picture is not drawn
  // again unless the window needs repainting.
  void Show(const uint32_t* rgb);
  // rgb: the 640 x 400 text screen in 0x00RRGGBB, shown at the same 4:3 shape
  // until the next Show.
  void ShowText(const uint32_t* rgb);
  void Repaint();  // after an expose or a resize
  void ToggleFullscreen();

 private:
  void Draw();
  bool FitTexture();
  void DrawText();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SharpScaler scaler_;
  SDL_Rect target_{};  // the 4:3 picture inside the window
  std::vector<uint32_t> shown_ = std::vector<uint32_t>(kFrameWidth * kFrameHeight, 0);
  bool dirty_ = true;
  bool integer_ = false;
  bool showingText_ = false;
  SDL_Texture* textTexture_ = nullptr;
  std::vector<uint32_t> text_ = std::vector<uint32_t>(kTextPixelWidth * kTextPixelHeight, 0);
};

}  // namespace host::sdl
