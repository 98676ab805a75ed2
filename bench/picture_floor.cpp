// The floor under the window's CPU path: at the display's 70.086 Hz, write
// every pixel of the 4:3 picture inside the window (W x H x 4 bytes, each
// frame a new colour, so nothing can be skipped) straight into the window's
// surface and hand that rectangle to the X server, which SDL does by MIT-SHM.
// No source picture, no scaling, no change tracking: what any program that
// shows a wholly changing picture at that size must pay at least.
//
//   picture_floor WIDTHxHEIGHT|fullscreen [SECONDS]
//
// Ends after SECONDS (default: never), on Escape, a closed window, SIGINT or
// SIGTERM; then prints how many frames it showed.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr double kFrameHz = 70.086;

std::atomic<bool> gStop{false};

void OnSignal(int) {
  gStop.store(true);
}

SDL_Rect FourThreeInside(int w, int h) {
  SDL_Rect r;
  r.w = std::min(w, h * 4 / 3);
  r.h = r.w * 3 / 4;
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0, height = 0;
  const bool fullscreen = argc >= 2 && std::strcmp(argv[1], "fullscreen") == 0;
  if (argc < 2 || (!fullscreen && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) ||
      (!fullscreen && (width < 1 || height < 1))) {
    std::fprintf(stderr, "usage: picture_floor WIDTHxHEIGHT|fullscreen [SECONDS]\n");
    return 2;
  }
  const double seconds = argc >= 3 ? std::atof(argv[2]) : 0.0;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "picture_floor: %s\n", SDL_GetError());
    return 69;
  }
  if (fullscreen) {
    // Without a window manager (Xvfb) a fullscreen flag alone leaves the
    // window at its first size, so it starts at the desktop's.
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
      std::fprintf(stderr, "picture_floor: %s\n", SDL_GetError());
      return 69;
    }
    width = mode.w;
    height = mode.h;
  }
  SDL_Window* window = SDL_CreateWindow("picture floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!window) {
    std::fprintf(stderr, "picture_floor: %s\n", SDL_GetError());
    return 69;
  }

  const auto begin = std::chrono::steady_clock::now();
  uint64_t shown = 0;
  for (uint64_t n = 0; !gStop.load(); ++n) {
    const auto now = std::chrono::steady_clock::now();
    if (seconds > 0 && std::chrono::duration<double>(now - begin).count() >= seconds) break;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) gStop.store(true);
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) gStop.store(true);
    }
    // The window's surface as it is now (a resize makes a new one).
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface && surface->format->BytesPerPixel == 4) {
      const SDL_Rect r = FourThreeInside(surface->w, surface->h);
      if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
      for (int y = 0; y < r.h; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                        static_cast<size_t>(r.y + y) * static_cast<size_t>(surface->pitch)) +
            r.x;
        std::fill(row, row + r.w,
                  static_cast<uint32_t>((n * 0x010203u + static_cast<uint64_t>(y)) & 0xFFFFFF));
      }
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      SDL_UpdateWindowSurfaceRects(window, &r, 1);
      ++shown;
    }
    std::this_thread::sleep_until(begin +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(static_cast<double>(n + 1) / kFrameHz)));
  }
  std::printf("picture_floor: %llu frames shown\n", static_cast<unsigned long long>(shown));
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
