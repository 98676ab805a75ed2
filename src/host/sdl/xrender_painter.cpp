// The picture sent to the display server as it is, 320x200, and scaled
// there by XRender: a whole-number enlargement first (each VGA pixel nx by
// ny copies), then the small rest by the server's linear filter, which
// blends only the output pixels on the edge between two VGA pixels ("sharp
// bilinear"). The client sends a quarter of a megabyte at most per frame
// instead of the scaled rows, and only the changed part is scaled again.
#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/sdl/presenter.h"
#include "host/sdl/window_painter.h"

namespace host::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The enlargement on the server is kept below 3840x2400 (37 MB); a larger
// window's edges blend over a little more than one pixel.
constexpr int kMostWhole = 12;

XTransform Scaling(double sx, double sy) {
  XTransform t{};
  t.matrix[0][0] = XDoubleToFixed(sx);
  t.matrix[1][1] = XDoubleToFixed(sy);
  t.matrix[2][2] = XDoubleToFixed(1.0);
  return t;
}

// An image over 0x00RRGGBB words in the client's own byte order (Xlib
// swaps them for a server of the other order).
bool WordImage(XImage& image, const uint32_t* words, int width, int height) {
  image = XImage{};
  image.width = width;
  image.height = height;
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(const_cast<uint32_t*>(words));
  const uint32_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  image.byte_order = first == 1 ? LSBFirst : MSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = image.byte_order;
  image.bitmap_pad = 32;
  image.depth = 24;
  image.bytes_per_line = width * 4;
  image.bits_per_pixel = 32;
  image.red_mask = 0xFF0000;
  image.green_mask = 0x00FF00;
  image.blue_mask = 0x0000FF;
  return XInitImage(&image) != 0;
}

class XRenderPainter final : public WindowPainter {
 public:
  XRenderPainter(SDL_Window* window, bool integer, Display* display, Window x11,
                 XRenderPictFormat* windowFormat, XRenderPictFormat* rgb24);
  ~XRenderPainter() override;
  const char* Name() const override { return "xrender"; }
  bool DrawPicture(const uint32_t* rgb, const SharpScaler::ColumnRange* changed, bool all) override;
  void DrawText(const uint32_t* rgb) override;
  void Resend() override { resend_ = true; }

 private:
  bool Fit();
  void FillBorders();
  void Send(const uint32_t* rgb, int x0, int x1, int y0, int y1);
  // Scales source rows [y0, y1), columns [x0, x1) into the window.
  void Scale(int x0, int x1, int y0, int y1);

  SDL_Window* window_;
  bool integer_;
  Display* display_;
  Window x11_;
  XRenderPictFormat* rgb24_;
  Picture windowPicture_ = 0;
  Pixmap sourcePixmap_ = 0;  // the 320x200 picture as last sent
  Picture source_ = 0;
  Pixmap wholePixmap_ = 0;  // its whole-number enlargement
  Picture whole_ = 0;
  Pixmap textPixmap_ = 0;
  Picture text_ = 0;
  GC gc_ = nullptr;

  int windowWidth_ = -1;
  int windowHeight_ = -1;
  SDL_Rect target_{};
  int nx_ = 0;  // the whole-number factors
  int ny_ = 0;
  bool exact_ = false;  // the picture is the enlargement itself: one pass
  double sx_ = 1.0;     // enlargement pixels per output pixel
  double sy_ = 1.0;
  bool resend_ = true;
};

XRenderPainter::XRenderPainter(SDL_Window* window, bool integer, Display* display, Window x11,
                               XRenderPictFormat* windowFormat, XRenderPictFormat* rgb24)
    : window_(window), integer_(integer), display_(display), x11_(x11), rgb24_(rgb24) {
  windowPicture_ = XRenderCreatePicture(display_, x11_, windowFormat, 0, nullptr);
  sourcePixmap_ = XCreatePixmap(display_, x11_, kFrameWidth, kFrameHeight, 24);
  source_ = XRenderCreatePicture(display_, sourcePixmap_, rgb24_, 0, nullptr);
  gc_ = XCreateGC(display_, sourcePixmap_, 0, nullptr);
}

XRenderPainter::~XRenderPainter() {
  if (text_) XRenderFreePicture(display_, text_);
  if (textPixmap_) XFreePixmap(display_, textPixmap_);
  if (whole_) XRenderFreePicture(display_, whole_);
  if (wholePixmap_) XFreePixmap(display_, wholePixmap_);
  XRenderFreePicture(display_, source_);
  XFreeGC(display_, gc_);
  XFreePixmap(display_, sourcePixmap_);
  XRenderFreePicture(display_, windowPicture_);
  XFlush(display_);
}

// A new window size: the target, the factors, and the enlargement's pixmap
// when they changed. False when the window has no room for the picture.
bool XRenderPainter::Fit() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w == windowWidth_ && h == windowHeight_) return target_.w > 0 && target_.h > 0;
  windowWidth_ = w;
  windowHeight_ = h;
  resend_ = true;
  target_ = PictureRect(w, h, integer_);
  if (target_.w <= 0 || target_.h <= 0) return false;
  // The nearest whole factors leave the least to the linear filter.
  const int nx = std::clamp(static_cast<int>(std::lround(target_.w / double{kFrameWidth})), 1, kMostWhole);
  const int ny = std::clamp(static_cast<int>(std::lround(target_.h / double{kFrameHeight})), 1, kMostWhole);
  exact_ = target_.w == nx * kFrameWidth && target_.h == ny * kFrameHeight;
  if (nx != nx_ || ny != ny_) {
    nx_ = nx;
    ny_ = ny;
    XTransform t = Scaling(1.0 / nx_, 1.0 / ny_);
    XRenderSetPictureTransform(display_, source_, &t);
    if (whole_) XRenderFreePicture(display_, whole_);
    if (wholePixmap_) XFreePixmap(display_, wholePixmap_);
    wholePixmap_ = XCreatePixmap(display_, x11_, static_cast<unsigned>(nx_ * kFrameWidth),
                                 static_cast<unsigned>(ny_ * kFrameHeight), 24);
    XRenderPictureAttributes a{};
    a.repeat = RepeatPad;  // the outermost pixels are not blended with black
    whole_ = XRenderCreatePicture(display_, wholePixmap_, rgb24_, CPRepeat, &a);
    XRenderSetPictureFilter(display_, whole_, FilterBilinear, nullptr, 0);
  }
  sx_ = nx_ * double{kFrameWidth} / target_.w;
  sy_ = ny_ * double{kFrameHeight} / target_.h;
  XTransform t = Scaling(sx_, sy_);
  XRenderSetPictureTransform(display_, whole_, &t);
  return true;
}

void XRenderPainter::FillBorders() {
  const XRenderColor black{0, 0, 0, 0xFFFF};
  const int right = target_.x + target_.w;
  const int bottom = target_.y + target_.h;
  const auto u = [](int v) { return static_cast<unsigned>(std::max(v, 0)); };
  XRenderFillRectangle(display_, PictOpSrc, windowPicture_, &black, 0, 0, u(windowWidth_), u(target_.y));
  XRenderFillRectangle(display_, PictOpSrc, windowPicture_, &black, 0, bottom, u(windowWidth_),
                       u(windowHeight_ - bottom));
  XRenderFillRectangle(display_, PictOpSrc, windowPicture_, &black, 0, target_.y, u(target_.x), u(target_.h));
  XRenderFillRectangle(display_, PictOpSrc, windowPicture_, &black, right, target_.y, u(windowWidth_ - right),
                       u(target_.h));
}

void XRenderPainter::Send(const uint32_t* rgb, int x0, int x1, int y0, int y1) {
  XImage image;
  if (!WordImage(image, rgb, kFrameWidth, kFrameHeight)) return;
  XPutImage(display_, sourcePixmap_, gc_, &image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
            static_cast<unsigned>(y1 - y0));
}

void XRenderPainter::Scale(int x0, int x1, int y0, int y1) {
  const auto u = [](int v) { return static_cast<unsigned>(v); };
  if (exact_) {
    XRenderComposite(display_, PictOpSrc, source_, None, windowPicture_, x0 * nx_, y0 * ny_, 0, 0,
                     target_.x + x0 * nx_, target_.y + y0 * ny_, u((x1 - x0) * nx_), u((y1 - y0) * ny_));
    return;
  }
  XRenderComposite(display_, PictOpSrc, source_, None, whole_, x0 * nx_, y0 * ny_, 0, 0, x0 * nx_, y0 * ny_,
                   u((x1 - x0) * nx_), u((y1 - y0) * ny_));
  // The output pixels whose filter reaches into the enlarged rectangle, with
  // a pixel to spare for rounding.
  const auto first = [](int at, double s) { return static_cast<int>(std::floor((at - 1) / s)) - 1; };
  const auto last = [](int at, double s) { return static_cast<int>(std::ceil((at + 1) / s)) + 1; };
  const int ox0 = std::max(0, first(x0 * nx_, sx_));
  const int ox1 = std::min(target_.w, last(x1 * nx_, sx_));
  const int oy0 = std::max(0, first(y0 * ny_, sy_));
  const int oy1 = std::min(target_.h, last(y1 * ny_, sy_));
  if (ox0 >= ox1 || oy0 >= oy1) return;
  XRenderComposite(display_, PictOpSrc, whole_, None, windowPicture_, ox0, oy0, 0, 0, target_.x + ox0,
                   target_.y + oy0, u(ox1 - ox0), u(oy1 - oy0));
}

bool XRenderPainter::DrawPicture(const uint32_t* rgb, const SharpScaler::ColumnRange* changed, bool all) {
  if (!Fit()) return false;
  if (all || resend_) {
    resend_ = false;
    FillBorders();
    Send(rgb, 0, kFrameWidth, 0, kFrameHeight);
    Scale(0, kFrameWidth, 0, kFrameHeight);
    XFlush(display_);
    return true;
  }
  // Adjacent changed rows go as one rectangle around them.
  for (int y = 0; y < kFrameHeight;) {
    if (changed[y].from >= changed[y].to) {
      ++y;
      continue;
    }
    int x0 = changed[y].from, x1 = changed[y].to;
    const int y0 = y;
    for (++y; y < kFrameHeight && changed[y].from < changed[y].to; ++y) {
      x0 = std::min(x0, changed[y].from);
      x1 = std::max(x1, changed[y].to);
    }
    Send(rgb, x0, x1, y0, y);
    Scale(x0, x1, y0, y);
  }
  XFlush(display_);
  return true;
}

// The text screen is enlarged by the linear filter alone, as on the CPU.
void XRenderPainter::DrawText(const uint32_t* rgb) {
  Fit();
  windowWidth_ = -1;  // the picture is drawn whole next time
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  const XRenderColor black{0, 0, 0, 0xFFFF};
  XRenderFillRectangle(display_, PictOpSrc, windowPicture_, &black, 0, 0, static_cast<unsigned>(w),
                       static_cast<unsigned>(h));
  const SDL_Rect target = PictureRect(w, h, false);
  if (target.w > 0 && target.h > 0) {
    if (!textPixmap_) {
      textPixmap_ = XCreatePixmap(display_, x11_, kTextPixelWidth, kTextPixelHeight, 24);
      XRenderPictureAttributes a{};
      a.repeat = RepeatPad;
      text_ = XRenderCreatePicture(display_, textPixmap_, rgb24_, CPRepeat, &a);
      XRenderSetPictureFilter(display_, text_, FilterBilinear, nullptr, 0);
    }
    XImage image;
    if (WordImage(image, rgb, kTextPixelWidth, kTextPixelHeight)) {
      GC gc = XCreateGC(display_, textPixmap_, 0, nullptr);
      XPutImage(display_, textPixmap_, gc, &image, 0, 0, 0, 0, kTextPixelWidth, kTextPixelHeight);
      XFreeGC(display_, gc);
      XTransform t = Scaling(double{kTextPixelWidth} / target.w, double{kTextPixelHeight} / target.h);
      XRenderSetPictureTransform(display_, text_, &t);
      XRenderComposite(display_, PictOpSrc, text_, None, windowPicture_, 0, 0, 0, 0, target.x, target.y,
                       static_cast<unsigned>(target.w), static_cast<unsigned>(target.h));
    }
  }
  XFlush(display_);
}

}  // namespace

std::unique_ptr<WindowPainter> MakeXRenderPainter(SDL_Window* window, bool integer, bool acceleratedOnly) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* display = info.info.x11.display;
  const Window x11 = info.info.x11.window;
  int event = 0, error = 0, major = 0, minor = 0;
  // RepeatPad came with version 0.10.
  if (!XRenderQueryExtension(display, &event, &error) || !XRenderQueryVersion(display, &major, &minor) ||
      (major == 0 && minor < 10)) {
    return nullptr;
  }
  // A server that draws on the CPU (Xvfb, a framebuffer driver) scales more
  // slowly than the CPU path copies: measured 1.00x against 0.59x of the
  // yardstick at 960x720. One with a graphics card offers direct rendering.
  int opcode = 0;
  if (acceleratedOnly && !XQueryExtension(display, "DRI3", &opcode, &event, &error) &&
      !XQueryExtension(display, "DRI2", &opcode, &event, &error)) {
    return nullptr;
  }
  XWindowAttributes attributes{};
  // A display of fewer colours is refused, as on the CPU path.
  if (!XGetWindowAttributes(display, x11, &attributes) || attributes.depth < 24) return nullptr;
  XRenderPictFormat* windowFormat = XRenderFindVisualFormat(display, attributes.visual);
  XRenderPictFormat* rgb24 = XRenderFindStandardFormat(display, PictStandardRGB24);
  if (!windowFormat || !rgb24) return nullptr;
  // Pixmaps of depth 24 at 32 bits a pixel take the picture's words as they are.
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool words = false;
  for (int i = 0; i < count; ++i)
    words = words || (formats[i].depth == 24 && formats[i].bits_per_pixel == 32);
  if (formats) XFree(formats);
  if (!words) return nullptr;
  return std::make_unique<XRenderPainter>(window, integer, display, x11, windowFormat, rgb24);
}

#else

std::unique_ptr<WindowPainter> MakeXRenderPainter(SDL_Window*, bool, bool) {
  return nullptr;
}

#endif

}  // namespace host::sdl
