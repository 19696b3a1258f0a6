#pragma once
// SDL2, opened the first time a desktop backend (the SDL window, SDL audio)
// starts instead of being linked: a process that never opens either (the
// headless host, tests) does not map SDL and the libraries it brings (about
// 4 MB resident). Main thread only. The handle stays open for the process.
#include <SDL.h>
#include <dlfcn.h>

#include "engine/base/Log.h"

namespace pb::sdl {

#define PB_SDL_FUNCTIONS(X)                                                                                      \
    X(CreateRGBSurfaceWithFormatFrom) X(CreateWindow) X(DestroyWindow) X(FreeSurface) X(GL_CreateContext)        \
    X(GL_DeleteContext) X(GL_GetDrawableSize) X(GL_MakeCurrent) X(GL_SetAttribute) X(GL_SetSwapInterval)         \
    X(GL_SwapWindow) X(GetError) X(GetWindowFlags) X(GetWindowSize) X(InitSubSystem) X(PollEvent)               \
    X(QuitSubSystem) X(SetHint) X(SetWindowFullscreen) X(SetWindowIcon) X(getenv) X(WasInit) X(RWFromFile)

struct Library {
#define PB_SDL_FIELD(name) decltype(&::SDL_##name) name = nullptr;
    PB_SDL_FUNCTIONS(PB_SDL_FIELD)
#undef PB_SDL_FIELD
};

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

// Null, after one log line, when the library or one of its functions is missing.
inline const Library* load() {
    static Library api;
    static const bool ok = [] {
        void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            logWarning("SDL: cannot load %s (%s)", kLibrary, dlerror());
            return false;
        }
        const char* missing = nullptr;
#define PB_SDL_LOAD(name)                                                          \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, "SDL_" #name));     \
    if (!api.name && !missing) missing = "SDL_" #name;
        PB_SDL_FUNCTIONS(PB_SDL_LOAD)
#undef PB_SDL_LOAD
        if (missing) logWarning("SDL: %s has no %s", kLibrary, missing);
        return missing == nullptr;
    }();
    return ok ? &api : nullptr;
}

// Only after load() has succeeded.
inline const Library& api() { return *load(); }

}  // namespace pb::sdl
