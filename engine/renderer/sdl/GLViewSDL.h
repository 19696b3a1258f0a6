#pragma once
// Desktop view: an SDL2 window with a GL ES 2 context (SDL's default path,
// GLX on X11; EGL when that fails).
// pollEvents feeds the director: the left mouse button is the finger (window
// pixel coordinates), Escape/Backspace/AC Back the back key, F11 switches full
// screen; minimising stops the frame loop and restoring starts it; closing the
// window returns false. On a high-density display the frame is the drawable's
// size in pixels, not the window's size in screen units.
#include <cstdint>
#include <string>

#include "engine/renderer/GLView.h"

struct SDL_Window;

namespace pb {

class GLViewSDL : public GLView {
public:
    static GLViewSDL* create(const std::string& title, const Size& frameSize, bool resizable);
    ~GLViewSDL() override;
    [[nodiscard]] bool init(const std::string& title, const Size& frameSize, bool resizable);

    bool hasGL() const override { return _context != nullptr; }
    void makeCurrent() override;
    void swapBuffers() override;
    void end() override;
    bool pollEvents() override;
    // 0 = off (as fast as possible), 1 = wait for the display.
    void setSwapInterval(int interval);
    // Full screen at the desktop's resolution, or back to the window.
    void setFullscreen(bool on);
    bool isFullscreen() const;
    // RGBA8 pixels, top row first.
    void setIcon(const uint8_t* rgba, int width, int height);
    // The context came through EGL (the fallback on X11).
    bool usesEGL() const { return _egl; }

private:
    [[nodiscard]] bool open(const std::string& title, const Size& frameSize, bool resizable, bool egl);

    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    bool _mouseDown = false;
    void updateFrameSize();
    bool _egl = false;
};

}  // namespace pb
