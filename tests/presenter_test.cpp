// The window's picture, read back from a private X server, for every way of
// drawing it this machine has: the CPU path is the sharp scaler's picture
// exactly; the server's and the graphics card's are the same within the
// blend of the edge pixels.
// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/frame_rgb.h"
#include "host/sdl/presenter.h"
#include "host/sharp_scale.h"
#include "host/text_screen.h"
#include "xvfb_support.h"

namespace {

using host::IndexedFrame;
using host::SharpScaler;
using host::sdl::Presenter;

class PresenterTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    server_ = new testing_support::Xvfb;
    if (server_->Display().empty()) return;
    setenv("DISPLAY", server_->Display().c_str(), 1);
    // As the desktop host sets SDL up.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    ready_ = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    reader_ = ready_ ? XOpenDisplay(server_->Display().c_str()) : nullptr;
  }
  static void TearDownTestSuite() {
    if (reader_) XCloseDisplay(reader_);
    if (ready_) SDL_Quit();
    delete server_;
  }
  void SetUp() override {
    if (!reader_) GTEST_SKIP() << "no X server for the window";
    setenv("PREVIEW_RENDER", GetParam(), 1);
  }
  void TearDown() override { unsetenv("PREVIEW_RENDER"); }

  // Opens the window the way asked, or skips where this machine has no such way.
  void Open(Presenter& p, int w, int h) {
    host::sdl::WindowOptions o;
    o.width = w;
    o.height = h;
    ASSERT_TRUE(p.Open("presenter test", o));
    if (std::string(host::sdl::PresenterPath()) != GetParam()) {
      GTEST_SKIP() << GetParam() << " is not available here: " << host::sdl::PresenterPath();
    }
  }

  static SDL_Window* WindowOf(const Presenter& p) { return SDL_GetWindowFromID(p.WindowId()); }
  static Window X11Of(const Presenter& p) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_GetWindowWMInfo(WindowOf(p), &info);
    return info.info.x11.window;
  }

  // What the show's loop does with the window's events.
  static void Pump(Presenter& p) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_WINDOWEVENT &&
          (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        p.Repaint();
      }
    }
  }

  // Resized from outside, as a window manager (or xdotool) does it.
  static void Resize(Presenter& p, int w, int h) {
    XResizeWindow(reader_, X11Of(p), static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSync(reader_, False);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int gw = 0, gh = 0;
    while (std::chrono::steady_clock::now() < until) {
      Pump(p);
      SDL_GetWindowSize(WindowOf(p), &gw, &gh);
      if (gw == w && gh == h) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Pump(p);
  }

  // The window's pixels as 0x00RRGGBB, once the server has done what it was sent.
  static std::vector<uint32_t> Grab(const Presenter& p, int w, int h) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_GetWindowWMInfo(WindowOf(p), &info);
    XSync(info.info.x11.display, False);
    std::vector<uint32_t> out;
    XImage* image = XGetImage(reader_, info.info.x11.window, 0, 0, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return out;
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = XGetPixel(image, x, y) & 0xFFFFFFu;
    }
    XDestroyImage(image);
    return out;
  }

  static testing_support::Xvfb* server_;
  static bool ready_;
  static Display* reader_;
};

testing_support::Xvfb* PresenterTest::server_ = nullptr;
bool PresenterTest::ready_ = false;
Display* PresenterTest::reader_ = nullptr;

// Blocks of colours with edges at every phase of the scale: stripes one to
// seven VGA pixels wide across and down, each stripe its own colour.
IndexedFrame Pattern(int seed) {
  IndexedFrame f;
  f.text = false;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int bx = x / (1 + x % 7 / 2), by = y / (1 + y % 5 / 2);
      f.pixels[y * 320 + x] = static_cast<uint8_t>((bx * 7 + by * 13 + seed) % 256);
    }
  }
  for (int i = 0; i < 256; ++i) {
    f.dac[3 * i] = static_cast<uint8_t>((i * 37 + seed) % 64);
    f.dac[3 * i + 1] = static_cast<uint8_t>((i * 11) % 64);
    f.dac[3 * i + 2] = static_cast<uint8_t>((i * 53 + 7) % 64);
  }
  return f;
}

std::vector<uint32_t> RgbOf(const IndexedFrame& f) {
  std::vector<uint32_t> rgb(320 * 200);
  for (size_t i = 0; i < rgb.size(); ++i) {
    const uint8_t* c = f.dac + 3 * f.pixels[i];
    rgb[i] =
        uint32_t{host::DacLevel(c[0])} << 16 | uint32_t{host::DacLevel(c[1])} << 8 | host::DacLevel(c[2]);
  }
  return rgb;
}

// The CPU path's picture of a frame in a w x h window: black around the
// sharp scaler's picture.
std::vector<uint32_t> Expected(const IndexedFrame& f, int w, int h) {
  const std::vector<uint32_t> rgb = RgbOf(f);
  const SDL_Rect r = host::sdl::PictureRect(w, h, false);
  SharpScaler s;
  s.Fit(r.w, r.h);
  std::vector<uint32_t> picture(static_cast<size_t>(r.w) * r.h);
  s.Scale(rgb.data(), picture.data(), static_cast<size_t>(r.w));
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < r.h; ++y) {
    std::memcpy(&out[static_cast<size_t>(y + r.y) * w + r.x], &picture[static_cast<size_t>(y) * r.w],
                static_cast<size_t>(r.w) * 4);
  }
  return out;
}

int Channel(uint32_t p, int c) {
  return static_cast<int>(p >> (8 * c) & 0xFF);
}

// The CPU path must be the sharp scaler's picture exactly. The others blend
// the edge pixels by the server's or the card's linear filter instead of by
// the area covered: every pixel lies between the colours of the VGA pixels
// within one output pixel of it, a pixel that far inside one VGA pixel is
// its colour, the borders are black, and on average the picture is the CPU
// path's within a few levels.
void ExpectSamePicture(const std::vector<uint32_t>& got, const IndexedFrame& f, int w, int h, bool exact) {
  const std::vector<uint32_t> want = Expected(f, w, h);
  ASSERT_EQ(got.size(), want.size());
  if (exact) {
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] != want[i] && wrong++ == 0) first = i;
    }
    EXPECT_EQ(wrong, 0u) << "first at " << first % w << "," << first / w << ": " << std::hex << got[first]
                         << " for " << want[first];
    return;
  }
  const std::vector<uint32_t> rgb = RgbOf(f);
  const SDL_Rect r = host::sdl::PictureRect(w, h, false);
  size_t outside = 0, inside = 0, first = 0;
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y) * w + x;
      const uint32_t g = got[at];
      for (int c = 0; c < 3; ++c) sum += std::abs(Channel(g, c) - Channel(want[at], c));
      const int px = x - r.x, py = y - r.y;
      if (px < 0 || py < 0 || px >= r.w || py >= r.h) {
        if (g != 0 && outside++ == 0) first = at;
        continue;
      }
      const int u0 = std::max(0, (px - 1) * 320 / r.w), u1 = std::min(319, (px + 2) * 320 / r.w);
      const int v0 = std::max(0, (py - 1) * 200 / r.h), v1 = std::min(199, (py + 2) * 200 / r.h);
      for (int c = 0; c < 3; ++c) {
        int lo = 255, hi = 0;
        for (int v = v0; v <= v1; ++v) {
          for (int u = u0; u <= u1; ++u) {
            lo = std::min(lo, Channel(rgb[static_cast<size_t>(v) * 320 + u], c));
            hi = std::max(hi, Channel(rgb[static_cast<size_t>(v) * 320 + u], c));
          }
        }
        const int v = Channel(g, c);
        if (v < lo - 2 || v > hi + 2) {
          if (outside++ == 0 && inside == 0) first = at;
        } else if (lo == hi && u0 == u1 && v0 == v1 && std::abs(v - lo) > 2) {
          if (inside++ == 0 && outside == 0) first = at;
        }
      }
    }
  }
  EXPECT_EQ(outside, 0u) << "pixels outside the colours around them; first at " << first % w << ","
                         << first / w << ": " << std::hex << got[first] << " for " << want[first];
  EXPECT_EQ(inside, 0u) << "pixels inside one VGA pixel drawn another colour; first at " << first % w << ","
                        << first / w << ": " << std::hex << got[first] << " for " << want[first];
  EXPECT_LT(sum / (3.0 * w * h), 3.0) << "mean difference per channel";
}

TEST_P(PresenterTest, DrawsTheSharpPictureAtEverySize) {
  Presenter p;
  Open(p, 960, 720);
  const bool exact = std::string(GetParam()) == "cpu";
  const IndexedFrame a = Pattern(0), b = Pattern(5);
  // 960x720: three across, 3.6 down; 700x530: neither whole; 640x400: both whole.
  for (const auto& [w, h] : {std::pair{960, 720}, std::pair{700, 530}, std::pair{640, 400}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Resize(p, w, h);
    p.Show(a);
    Pump(p);
    ExpectSamePicture(Grab(p, w, h), a, w, h, exact);
    // A few rows and columns change: only they are drawn again.
    IndexedFrame c = a;
    for (int y = 50; y < 90; ++y) std::memcpy(c.pixels + y * 320 + 100, b.pixels + y * 320 + 100, 60);
    std::memcpy(c.pixels + 199 * 320, b.pixels + 199 * 320, 320);
    p.Show(c);
    Pump(p);
    ExpectSamePicture(Grab(p, w, h), c, w, h, exact);
    // Every colour changes.
    p.Show(b);
    Pump(p);
    ExpectSamePicture(Grab(p, w, h), b, w, h, exact);
  }
}

// A window made too small for the picture, then too big for any surface,
// then ordinary again: nothing is drawn while there is no room, and the
// picture comes back whole at the new size.
TEST_P(PresenterTest, AWindowWithNoRoomOrTooBigIsDrawnAgainWhenItFits) {
  Presenter p;
  Open(p, 960, 720);
  const bool exact = std::string(GetParam()) == "cpu";
  const IndexedFrame a = Pattern(0), b = Pattern(9);
  p.Show(a);
  Pump(p);
  Resize(p, 1, 1);
  p.Show(b);
  p.Show(a);
  Resize(p, 32767, 32767);
  p.Show(b);
  Resize(p, 1, 1);
  p.Show(a);
  Resize(p, 800, 600);
  p.Show(b);
  Pump(p);
  ExpectSamePicture(Grab(p, 800, 600), b, 800, 600, exact);
}

// The text screen fills the same 4:3 picture, black around it, and the
// picture after it is drawn whole again.
TEST_P(PresenterTest, TheTextScreenAndThePictureAfterIt) {
  Presenter p;
  Open(p, 960, 720);
  Resize(p, 990, 720);
  std::vector<uint32_t> text(static_cast<size_t>(host::kTextPixelWidth) * host::kTextPixelHeight, 0x0000AAu);
  for (int y = 0; y < host::kTextPixelHeight; ++y) {
    for (int x = 0; x < host::kTextPixelWidth / 2; ++x)
      text[static_cast<size_t>(y) * host::kTextPixelWidth + x] = 0xFFFFFFu;
  }
  p.ShowText(text.data());
  Pump(p);
  const std::vector<uint32_t> shown = Grab(p, 990, 720);
  ASSERT_EQ(shown.size(), 990u * 720u);
  EXPECT_EQ(shown[360 * 990 + 5], 0u) << "the border";
  EXPECT_EQ(shown[360 * 990 + 260], 0xFFFFFFu) << "the left half";
  EXPECT_EQ(shown[360 * 990 + 740], 0x0000AAu) << "the right half";
  const IndexedFrame a = Pattern(3);
  p.Show(a);
  Pump(p);
  ExpectSamePicture(Grab(p, 990, 720), a, 990, 720, std::string(GetParam()) == "cpu");
}

INSTANTIATE_TEST_SUITE_P(EveryWay, PresenterTest, ::testing::Values("cpu", "gl"),
                         [](const auto& way) { return std::string(way.param); });

}  // namespace
