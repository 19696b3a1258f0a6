/*
 * Opens an SDL window with a GL ES 2 context, keeps the frame size equal to the drawable's and
 * turns SDL events into director input. init tries open up to twice, and each failed attempt
 * undoes its own steps so that the next one starts afresh. SDL is reached through sdl::api(), so
 * sdl::load has to succeed first. _window marks a live view: end clears it, after which pollEvents
 * returns false and a second end does nothing.
 */
#include "engine/renderer/sdl/GLViewSDL.h"

#include <algorithm>

#include <SDL.h>

#include "engine/base/Log.h"
#include "engine/platform/sdl/SdlLibrary.h"
#include "engine/renderer/GL.h"
#include "engine/scene/Director.h"

namespace pb {

GLViewSDL* GLViewSDL::create(const std::string& title, const Size& frameSize, bool resizable) {
    GLViewSDL* v = new (std::nothrow) GLViewSDL();
    // Only a view that opened joins the autorelease pool; a failed one is deleted directly below.
    if (v && v->init(title, frameSize, resizable)) {
        v->autorelease();
        return v;
    }
    delete v;
    return nullptr;
}

bool GLViewSDL::init(const std::string& title, const Size& frameSize, bool resizable) {
    setViewName("sdl");
    if (!sdl::load()) return false;  // said why
    // SDL's default GL path first: on X11 that is GLX, whose frames reach the
    // server through shared memory, where EGL copies each one over the socket.
    // EGL only when the default path gives no GL ES 2 context. (The
    // SDL_VIDEO_X11_FORCE_EGL environment variable, when set, decides both.)
    if (open(title, frameSize, resizable, false)) return true;
    log("GLViewSDL: trying EGL instead");
    return open(title, frameSize, resizable, true);
}

bool GLViewSDL::open(const std::string& title, const Size& frameSize, bool resizable, bool egl) {
    // Set before the video subsystem starts, so that the hint can affect how this attempt picks
    // its GL path.
    sdl::api().SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, egl ? "1" : "0");
    _egl = egl;
    // The environment variable outranks the hint, so _egl follows it: with egl false and the
    // variable at "1", usesEGL still answers true.
    if (const char* forced = sdl::api().getenv("SDL_VIDEO_X11_FORCE_EGL")) _egl = std::string(forced) == "1";
    if (sdl::api().InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logError("GLViewSDL: SDL video init failed: %s", sdl::api().GetError());
        return false;
    }
    // SDL picks the window's pixel format from these attributes, so they have to be set before
    // CreateWindow.
    GLContextAttrs a = getGLContextAttrs();
    sdl::api().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    sdl::api().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    sdl::api().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    sdl::api().GL_SetAttribute(SDL_GL_RED_SIZE, a.redBits);
    sdl::api().GL_SetAttribute(SDL_GL_GREEN_SIZE, a.greenBits);
    sdl::api().GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blueBits);
    sdl::api().GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alphaBits);
    sdl::api().GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depthBits);
    sdl::api().GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencilBits);
    sdl::api().GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    _window = sdl::api().CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(frameSize.width), static_cast<int>(frameSize.height), flags);
    if (!_window) {
        logError("GLViewSDL: cannot create the window: %s", sdl::api().GetError());
        // Balances the InitSubSystem above, which SDL counts. It also lets a second attempt start
        // the video subsystem anew with the other hint.
        sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    _context = sdl::api().GL_CreateContext(_window);
    if (!_context) {
        logError("GLViewSDL: cannot create a GL ES 2 context: %s", sdl::api().GetError());
        sdl::api().DestroyWindow(_window);
        _window = nullptr;
        sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    sdl::api().GL_MakeCurrent(_window, _context);
    gl::contextCreated();
    // The size asked for was in window units; the frame takes the drawable's pixels. A 960x640
    // window on a display with scale 2 gives a 1920x1280 frame.
    updateFrameSize();
    return true;
}

void GLViewSDL::updateFrameSize() {
    int w = 0, h = 0;
    sdl::api().GL_GetDrawableSize(_window, &w, &h);
    // A drawable with no area leaves the last good frame size in place, so later scaling never
    // works with a zero frame.
    if (w > 0 && h > 0) setFrameSize(Size(static_cast<float>(w), static_cast<float>(h)));
}

void GLViewSDL::setFullscreen(bool on) {
    if (!_window || on == isFullscreen()) return;
    if (sdl::api().SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        logWarning("GLViewSDL: cannot %s full screen: %s", on ? "enter" : "leave", sdl::api().GetError());
    // Read again at once rather than waiting for the size event, so the next frame already has the
    // right size. After a failed switch this just reads the current size.
    updateFrameSize();
}

bool GLViewSDL::isFullscreen() const {
    // SDL's desktop flag contains the plain full screen bit as well, so either kind of full screen
    // counts.
    return _window && (sdl::api().GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void GLViewSDL::setIcon(const uint8_t* rgba, int width, int height) {
    if (!_window || !rgba || width <= 0 || height <= 0) return;
    // The surface borrows the caller's pixels instead of copying them, so rgba must stay valid
    // until FreeSurface. Rows are tightly packed, width * 4 bytes each, and RGBA32 means the byte
    // order R, G, B, A on any machine.
    SDL_Surface* icon = sdl::api().CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32, width * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    sdl::api().SetWindowIcon(_window, icon);  // SDL keeps its own copy
    sdl::api().FreeSurface(icon);
}

GLViewSDL::~GLViewSDL() { end(); }

void GLViewSDL::makeCurrent() {
    if (_context) sdl::api().GL_MakeCurrent(_window, _context);
}

void GLViewSDL::swapBuffers() {
    if (_context) sdl::api().GL_SwapWindow(_window);
}

void GLViewSDL::setSwapInterval(int interval) {
    if (_context) sdl::api().GL_SetSwapInterval(interval);
}

void GLViewSDL::end() {
    if (!_window) return;
    if (_context) {
        // Objects in the context go while it still exists, then the context, then the window it
        // was made for, and last the video subsystem.
        dropContextObjects();
        sdl::api().GL_DeleteContext(_context);
        _context = nullptr;
        gl::contextDestroyed();
    }
    sdl::api().DestroyWindow(_window);
    _window = nullptr;
    sdl::api().QuitSubSystem(SDL_INIT_VIDEO);
}

bool GLViewSDL::pollEvents() {
    if (!_window) return false;
    Director* d = Director::getInstance();
    // Mouse events come in window units; the director wants frame pixels.
    int ww = 1, wh = 1;
    sdl::api().GetWindowSize(_window, &ww, &wh);
    // Scale from window units to frame pixels: a 960 wide window with a 1920 wide frame gives 2,
    // so a click at x = 100 lands at 200. A window size of zero counts as 1 to keep the division
    // valid.
    float kx = _frameSize.width / static_cast<float>(ww > 0 ? ww : 1);
    float ky = _frameSize.height / static_cast<float>(wh > 0 ? wh : 1);
    // A drag that leaves the window is held on its edge, as a touch screen's is.
    auto at = [&](int x, int y) {
        // With the frame 1920 wide, a drag to x = -5 gives 0 and one past the right edge gives
        // 1920.
        return Vec2(std::clamp(static_cast<float>(x) * kx, 0.0f, _frameSize.width),
                    std::clamp(static_cast<float>(y) * ky, 0.0f, _frameSize.height));
    };
    SDL_Event e;
    bool open = true;
    while (sdl::api().PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: open = false; break;
            case SDL_MOUSEBUTTONDOWN:
                // _mouseDown pairs the events: a second press without a release is dropped, and a
                // release counts only after a press seen here. The finger's id is always 0.
                if (e.button.button == SDL_BUTTON_LEFT && !_mouseDown) {
                    _mouseDown = true;
                    d->queueTouch(TouchPhase::Began, 0, at(e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                // Moves with the button up are dropped, since a touch has no hovering.
                if (_mouseDown)
                    d->queueTouch(TouchPhase::Moved, 0, at(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && _mouseDown) {
                    _mouseDown = false;
                    d->queueTouch(TouchPhase::Ended, 0, at(e.button.x, e.button.y));
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                SDL_Keycode k = e.key.keysym.sym;
                // Key repeats are dropped, so holding Back queues one press and one release, and
                // holding F11 switches only once.
                if (e.key.repeat) break;
                if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK)
                    d->queueKey(KeyCode::Back, e.type == SDL_KEYDOWN);
                else if (k == SDLK_F11 && e.type == SDL_KEYDOWN)
                    setFullscreen(!isFullscreen());
                break;
            }
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: open = false; break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    // While stopped, Director::mainLoop returns before it handles input, so events
                    // queued here wait until the window is shown or restored.
                    case SDL_WINDOWEVENT_HIDDEN: d->stopAnimation(); break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN: d->startAnimation(); break;
                    // SDL sends this for size changes made by the program as well as by the user.
                    case SDL_WINDOWEVENT_SIZE_CHANGED: updateFrameSize(); break;
                    default: break;
                }
                break;
            default: break;
        }
    }
    // A close request does not cut the loop short; the remaining events are still handled before
    // the caller learns of it.
    return open;
}

}  // namespace pb
