#pragma once
// SDL2, opened the first time a desktop backend (the SDL window, SDL audio)
// starts instead of being linked: a process that never opens either (the
// headless host, tests) does not map SDL and the libraries it brings (about
// 4 MB resident). Main thread only. The handle stays open for the process.
#include <SDL.h>
#include <dlfcn.h>

#include <string>

#include "engine/base/Log.h"

namespace pb::sdl {

#define PB_SDL_FUNCTIONS(X)                                                                                      \
    X(CreateRGBSurfaceWithFormatFrom) X(CreateWindow) X(DestroyWindow) X(FreeSurface) X(GL_CreateContext)        \
    X(GL_DeleteContext) X(GL_GetDrawableSize) X(GL_MakeCurrent) X(GL_SetAttribute) X(GL_SetSwapInterval)         \
    X(GL_SwapWindow) X(GetError) X(GetWindowFlags) X(GetWindowSize) X(InitSubSystem) X(PollEvent)               \
    X(QuitSubSystem) X(SetHint) X(SetWindowFullscreen) X(SetWindowIcon) X(getenv) X(WasInit) X(RWFromFile)

// Opens `file` for the rest of the process and has `resolve(handle)` fill a
// function table, returning the first name it could not find (or null).
// False after one line at `level` naming what is missing.
template <class Resolve>
bool openLibrary(const char* file, const char* who, LogLevel level, Resolve resolve) {
    void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        logLine(level, std::string(who) + ": cannot load " + file + " (" + (why ? why : "no reason given") + ")");
        return false;
    }
    if (const char* missing = resolve(lib)) {
        logLine(level, std::string(who) + ": " + file + " has no " + missing);
        return false;
    }
    return true;
}

struct Library {
#define PB_SDL_FIELD(name) decltype(&::SDL_##name) name = nullptr;
    PB_SDL_FUNCTIONS(PB_SDL_FIELD)
#undef PB_SDL_FIELD
};

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

// Null, after one log line, when the library or one of its functions is missing.
inline const Library* load() {
    static Library api;
    static const bool ok = openLibrary(kLibrary, "SDL", LogLevel::Warning, [](void* lib) {
        const char* missing = nullptr;
#define PB_SDL_LOAD(name)                                                          \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, "SDL_" #name));     \
    if (!api.name && !missing) missing = "SDL_" #name;
        PB_SDL_FUNCTIONS(PB_SDL_LOAD)
#undef PB_SDL_LOAD
        return missing;
    });
    return ok ? &api : nullptr;
}

// Only after load() has succeeded.
inline const Library& api() { return *load(); }

}  // namespace pb::sdl
