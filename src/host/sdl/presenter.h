// The window the show appears in. Lives on the main thread only: it opens,
// shows the scanned-out 320x200 pictures at 4:3 with crisp, even pixels (or
// the text screen), and closes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/host.h"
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

// Which way the window is drawn, as last chosen at Open: "cpu" or "gl", with
// the reason when it is not the one asked for. For the timing
// report.
const char* PresenterPath();

class WindowPainter;

class Presenter {
 public:
  Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;
  ~Presenter();

  // The way of drawing is chosen here: OpenGL through SDL's renderer where
  // a graphics card draws it, the CPU otherwise; the PREVIEW_RENDER
  // variable (cpu or gl) asks for one. A window opened hidden costs nothing
  // to show later (ShowWindow), which the show's first picture then does
  // not wait for.
  bool Open(const char* title, const WindowOptions& options = {}, bool shown = true);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  bool IsShown() const { return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }
  void ShowWindow();
  Uint32 WindowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }
  // The window as the X server knows it, 0 when it is not an X window.
  unsigned long XWindow() const { return xWindow_; }
  // Readable when the display has sent something (events, errors): -1 where
  // the display's connection is not known (not X11).
  int DisplayFd() const { return displayFd_; }

  // Only the rows that look different from the picture on show are
  // converted, scaled and sent to the display; an unchanged picture costs a
  // comparison. True when the picture differs from the one on show.
  bool Show(const IndexedFrame& frame);
  // rgb: the 640 x 400 text screen in 0x00RRGGBB, shown at the same 4:3 shape
  // until the next Show.
  void ShowText(const uint32_t* rgb);
  void Repaint();  // after an expose or a resize
  void ToggleFullscreen();

 private:
  void Draw();

  SDL_Window* window_ = nullptr;
  unsigned long xWindow_ = 0;
  int displayFd_ = -1;
  std::unique_ptr<WindowPainter> painter_;

  // The picture on show, as indexed rows and their colours, and as RGB.
  std::vector<uint8_t> indexed_ = std::vector<uint8_t>(kFrameWidth * kFrameHeight, 0);
  uint32_t colours_[256] = {};
  std::vector<uint32_t> rgb_ = std::vector<uint32_t>(kFrameWidth * kFrameHeight, 0);
  SharpScaler::ColumnRange changed_[kFrameHeight] = {};  // what to draw again, per row
  bool redrawAll_ = true;                                // every pixel is to be drawn

  bool showingText_ = false;
  std::vector<uint32_t> text_ = std::vector<uint32_t>(kTextPixelWidth * kTextPixelHeight, 0);
};

}  // namespace host::sdl
