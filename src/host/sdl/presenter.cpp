/*
 * Keeps an SDL window showing the newest 320x200 picture, or the text screen, while redrawing as
 * little as it can. Open makes the window and picks a painter; Show compares each frame with the
 * stored indexes and colours, updates the RGB copy and notes the changed columns per row; Draw
 * hands those to the painter. The notes are cleared once the painter reports success, so a failed
 * draw is made up for by the next one. Close undoes Open, after which the same object can be
 * opened again.
 */
#include "host/sdl/presenter.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/frame_rgb.h"
#include "host/sdl/window_icon.h"
#include "host/sdl/window_painter.h"
#include "host/sdl/x_error_report.h"

namespace host::sdl {

SDL_Rect PictureRect(int w, int h, bool integer) {
  const PictureArea fit = FitPicture(w, h);
  SDL_Rect r{fit.left, fit.top, fit.width, fit.height};
  if (integer) {
    // 5 across for 6 down makes 320x200 exactly 4:3; smaller windows take
    // the nearest whole pair that fits.
    const int down = h / kFrameHeight;
    // Adding 3 before dividing by 6 rounds five sixths of down to the nearest whole. In 1000x700
    // down is 3 and across (15 + 3) / 6 = 3, giving 960x600 at 20,50. A window narrower than 320
    // or lower than 200 makes a factor 0 and keeps the fitted rectangle.
    const int across = std::min(w / kFrameWidth, std::max(1, (down * 5 + 3) / 6));
    if (down >= 1 && across >= 1) {
      r.w = across * kFrameWidth;
      r.h = down * kFrameHeight;
      r.x = (w - r.w) / 2;
      r.y = (h - r.h) / 2;
    }
  }
  return r;
}

namespace {

std::string gPainterName = "none";

// Without a render node the only OpenGL there is draws on the CPU, and
// finding that out costs a context: the probe is skipped.
bool MayHaveGraphicsCard() {
  // With the error code a missing /dev/dri gives an empty listing instead of an exception, and the
  // answer is no. A render node is known by its prefix, as in renderD128.
  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ignored)) {
    if (e.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace

// The pointer looks into gPainterName, so it holds until a later Open assigns a new name; Close
// leaves the name as it was.
const char* PresenterPath() {
  return gPainterName.c_str();
}

Presenter::Presenter() = default;

Presenter::~Presenter() {
  Close();
}

bool Presenter::Open(const char* title, const WindowOptions& options, bool shown) {
  if (window_) return true;
  const char* asked = std::getenv("PREVIEW_RENDER");
  const std::string want = asked && *asked ? asked : "";
  const bool chosen = want == "cpu" || want == "gl";
  const bool tryGl = want == "gl" || (!chosen && MayHaveGraphicsCard());
  Uint32 flags = SDL_WINDOW_RESIZABLE | (tryGl ? static_cast<Uint32>(SDL_WINDOW_OPENGL) : 0u);
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (!shown) flags |= SDL_WINDOW_HIDDEN;
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                             options.height, flags);
  if (!window_ && (flags & SDL_WINDOW_OPENGL) != 0) {
    // A display without OpenGL (no GLX) still takes a plain window.
    flags &= ~static_cast<Uint32>(SDL_WINDOW_OPENGL);
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                               options.height, flags);
  }
  if (!window_) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    xWindow_ = info.info.x11.window;
    displayFd_ = ConnectionNumber(info.info.x11.display);
  }
  SetWindowIcon(window_);
  if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_SetWindowMinimumSize(window_, kFrameWidth, kFrameHeight * 6 / 5);
  if (tryGl) painter_ = MakeGlPainter(window_, options.integer, want != "gl");
  if (!painter_) {
    SDL_ClearError();  // what the other ways left is not why this one fails
    painter_ = MakeCpuPainter(window_, options.integer);
  }
  if (!painter_) {
    // SDL may give a window no surface and no word of why.
    const std::string why = SDL_GetError();
    // why is a copy because SDL_SetError writes over the text SDL_GetError points to.
    SDL_SetError("the window has no surface to draw in%s%s", why.empty() ? "" : ": ", why.c_str());
    Close();
    return false;
  }
  gPainterName = painter_->Name();
  if (!want.empty() && want != gPainterName) {
    gPainterName += chosen ? " (PREVIEW_RENDER=" + want + " is not available here)"
                           : " (PREVIEW_RENDER=" + want + " is not a way: " + kRenderWays + ")";
  }
  // A reopened window starts black. With the stored picture left as it was, the Draw below would
  // show the last frame of the window closed before.
  std::fill(indexed_.begin(), indexed_.end(), uint8_t{0});
  std::fill(rgb_.begin(), rgb_.end(), 0u);
  std::fill(std::begin(colours_), std::end(colours_), 0u);
  redrawAll_ = true;
  showingText_ = false;
  Draw();
  return true;
}

// The painter was made for this window and goes first. A second call finds nothing left to
// release, so the destructor can follow an explicit Close.
void Presenter::Close() {
  painter_.reset();
  if (window_) {
    if (xWindow_ != 0) NoteOwnWindowDestroyed(xWindow_);
    SDL_DestroyWindow(window_);
  }
  window_ = nullptr;
  xWindow_ = 0;
  displayFd_ = -1;
}

void Presenter::ShowWindow() {
  if (!window_ || IsShown()) return;
  SDL_ShowWindow(window_);
  Repaint();
}

bool Presenter::Show(const IndexedFrame& frame) {
  if (!window_) return false;
  // Text mode shows as black: every pixel colour 0, every colour black.
  static const uint8_t kBlank[kFrameWidth * kFrameHeight] = {};
  const uint8_t* pixels = frame.text ? kBlank : frame.pixels;
  uint32_t colours[256];
  bool colourChanged[256];
  bool anyColourChanged = false;
  for (int i = 0; i < 256; ++i) {
    colours[i] = frame.text ? 0u : DacPixel(frame.dac + 3 * i, 16);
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
    // No bound is needed here: differs(from) is known to be true, so the search from the right
    // stops there at the latest.
    int to = kFrameWidth;
    while (!differs(to - 1)) --to;
    std::memcpy(old + from, row + from, static_cast<size_t>(to - from));
    uint32_t* out = rgb_.data() + at;
    for (int x = from; x < to; ++x) out[x] = colours[row[x]];
    SharpScaler::ColumnRange& c = changed_[y];
    // Columns left over from a draw that failed are joined with the new ones: 10 to 20 and 50 to
    // 60 become 10 to 60. An empty range is replaced, as taking the minimum with its 0 would widen
    // the row for nothing.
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
  return anyRow;
}

void Presenter::ShowText(const uint32_t* rgb) {
  if (!window_) return;
  // A copy, since Repaint may draw the text again after the caller's buffer has changed.
  std::memcpy(text_.data(), rgb, text_.size() * sizeof(uint32_t));
  showingText_ = true;
  Draw();
}

void Presenter::Repaint() {
  if (!painter_) return;
  painter_->Resend();
  Draw();
}

void Presenter::ToggleFullscreen() {
  if (!window_) return;
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  Repaint();
}

void Presenter::Draw() {
  if (!painter_) return;
  if (showingText_) {
    painter_->DrawText(text_.data());
    // The picture's rows are gone from the window.
    redrawAll_ = true;
    return;
  }
  if (!painter_->DrawPicture(rgb_.data(), changed_, redrawAll_)) return;
  std::fill(std::begin(changed_), std::end(changed_), SharpScaler::ColumnRange{0, 0});
  redrawAll_ = false;
}

}  // namespace host::sdl
