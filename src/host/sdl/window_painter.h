// How the scanned-out picture gets into the window: scaled on the CPU into
// the window's own surface, or sent small and scaled by the graphics card
// through SDL's renderer (OpenGL). Each keeps every VGA pixel the same size
// and blends only the pixels on the edge between two.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "host/sharp_scale.h"

namespace host::sdl {

// A painter draws into the one window it was made for and may hold the
// display's objects for it: never copied.
class WindowPainter {
 public:
  WindowPainter() = default;
  WindowPainter(const WindowPainter&) = delete;
  WindowPainter& operator=(const WindowPainter&) = delete;
  virtual ~WindowPainter() = default;
  virtual const char* Name() const = 0;
  // rgb: the 320 x 200 picture in 0x00RRGGBB; changed: for each of its rows
  // the columns that differ from what was drawn last; all: draw every pixel.
  // False when nothing could be drawn (no surface, a size refused): the
  // changes are still to be drawn next time.
  virtual bool DrawPicture(const uint32_t* rgb, const SharpScaler::ColumnRange* changed, bool all) = 0;
  // rgb: the 640 x 400 text screen, shown smoothly at the picture's 4:3.
  virtual void DrawText(const uint32_t* rgb) = 0;
  // The display lost what it showed: the next draw sends the whole window.
  virtual void Resend() = 0;
};

std::unique_ptr<WindowPainter> MakeCpuPainter(SDL_Window* window, bool integer);
// Null where OpenGL cannot be had, or, with hardwareOnly, where it is drawn
// on the CPU (Mesa's llvmpipe and its kin).
std::unique_ptr<WindowPainter> MakeGlPainter(SDL_Window* window, bool integer, bool hardwareOnly);

}  // namespace host::sdl
