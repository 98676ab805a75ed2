// SDL's objects held by the code that made them: each is given back to SDL
// exactly once, when its holder goes, whatever path the holder leaves by.
#pragma once

#include <SDL.h>

#include <memory>

namespace host::sdl {

struct SdlRelease {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

using RendererHandle = std::unique_ptr<SDL_Renderer, SdlRelease>;
using TextureHandle = std::unique_ptr<SDL_Texture, SdlRelease>;
using SurfaceHandle = std::unique_ptr<SDL_Surface, SdlRelease>;

}  // namespace host::sdl
