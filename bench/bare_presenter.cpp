// The yardstick for the window's cost: the least a program can do to show a
// 320x200 indexed picture at the display's 70.086 Hz in a window. A second
// thread makes each frame (every pixel changes) and converts it to RGB; the
// main thread uploads it to a streaming texture and lets SDL's software
// renderer stretch it to the 4:3 picture inside the window. Nothing else:
// no change tracking, no sharp scaling, no sound.
//
//   bare_presenter WIDTHxHEIGHT|fullscreen [SECONDS]
//
// Ends after SECONDS (default: never), on Escape, a closed window, SIGINT or
// SIGTERM; then prints how many frames it showed.
#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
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
    std::fprintf(stderr, "usage: bare_presenter WIDTHxHEIGHT|fullscreen [SECONDS]\n");
    return 2;
  }
  const double seconds = argc >= 3 ? std::atof(argv[2]) : 0.0;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  // The same drawing set-up as preview's: the software renderer on the
  // window system's own framebuffer.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "bare_presenter: %s\n", SDL_GetError());
    return 69;
  }
  if (fullscreen) {
    // Without a window manager (Xvfb) a fullscreen flag alone leaves the
    // window at its first size, so it starts at the desktop's.
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
      std::fprintf(stderr, "bare_presenter: %s\n", SDL_GetError());
      return 69;
    }
    width = mode.w;
    height = mode.h;
  }
  SDL_Window* window = SDL_CreateWindow("bare presenter", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                      SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                  : nullptr;
  if (!texture) {
    std::fprintf(stderr, "bare_presenter: %s\n", SDL_GetError());
    return 69;
  }
  const Uint32 frameEvent = SDL_RegisterEvents(1);

  std::mutex mu;
  std::vector<uint32_t> slot(kWidth * kHeight, 0);
  bool fresh = false;
  std::thread maker([&] {
    pthread_setname_np(pthread_self(), "frames");
    std::vector<uint8_t> indexed(kWidth * kHeight);
    std::vector<uint32_t> rgb(kWidth * kHeight);
    uint32_t colours[256];
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t n = 0; !gStop.load(); ++n) {
      // A palette that cycles and a pattern that moves: the whole frame changes.
      for (int i = 0; i < 256; ++i) {
        const uint32_t v = static_cast<uint32_t>(i + n) & 0xFF;
        colours[i] = v << 16 | (255 - v) << 8 | static_cast<uint32_t>(i);
      }
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          indexed[static_cast<size_t>(y * kWidth + x)] = static_cast<uint8_t>(x + 2 * y + 3 * n);
        }
      }
      for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = colours[indexed[i]];
      {
        std::lock_guard<std::mutex> lock(mu);
        slot.swap(rgb);
        fresh = true;
      }
      SDL_Event e{};
      e.type = frameEvent;
      SDL_PushEvent(&e);
      std::this_thread::sleep_until(start +
                                    std::chrono::duration<double>(static_cast<double>(n + 1) / kFrameHz));
    }
  });

  const auto begin = std::chrono::steady_clock::now();
  std::vector<uint32_t> frame(kWidth * kHeight, 0);
  uint64_t shown = 0;
  while (!gStop.load()) {
    if (seconds > 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() >= seconds) {
      break;
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    bool draw = false;
    do {
      if (e.type == frameEvent) draw = true;
      if (e.type == SDL_QUIT) gStop.store(true);
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) gStop.store(true);
    } while (SDL_PollEvent(&e));
    if (!draw) continue;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (!fresh) continue;
      frame.swap(slot);
      fresh = false;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    const SDL_Rect target = FourThreeInside(w, h);
    SDL_UpdateTexture(texture, nullptr, frame.data(), kWidth * static_cast<int>(sizeof(uint32_t)));
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
    ++shown;
  }
  gStop.store(true);
  maker.join();
  std::printf("bare_presenter: %llu frames shown\n", static_cast<unsigned long long>(shown));
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
