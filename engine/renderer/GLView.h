#pragma once
// The view the director draws into: frame size in device pixels, the design
// resolution and its policy. Backends (SDL window, headless EGL, none) derive
// from it; the base class alone is the "none" backend (no GL: drawing skipped).
#include <string>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace pb {

enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL };

struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
};

class GLView : public Ref {
public:
    // Logic-only view with the given frame size: no GL context at all.
    static GLView* createNull(const Size& frameSize);
    static void setGLContextAttrs(const GLContextAttrs& a);
    static GLContextAttrs getGLContextAttrs();

    ~GLView() override = default;

    virtual bool hasGL() const { return false; }
    virtual void makeCurrent() {}
    virtual void swapBuffers() {}
    virtual void end() {}
    // Returns false when the window was closed.
    virtual bool pollEvents() { return true; }
    // What the frame buffer holds when a frame starts: the frame drawn this
    // many frames ago (1: the last one), or 0 when unknown. The renderer
    // redraws only what changed since (Renderer::beginFrame).
    virtual int getBufferAge() const { return 0; }

    void setFrameSize(const Size& s);
    const Size& getFrameSize() const { return _frameSize; }
    void setDesignResolutionSize(float w, float h, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return _designSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }
    // frame ÷ design, per axis (exact fit stretches independently).
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    Size getVisibleSize() const { return _designSize; }
    Vec2 getVisibleOrigin() const { return Vec2::ZERO; }
    // Device-pixel viewport of the design area.
    Rect getViewportRect() const { return _viewport; }
    // Window-space (top-left origin, device pixels) to design points (bottom-left origin).
    Vec2 convertToDesign(const Vec2& window) const;
    Vec2 convertToWindow(const Vec2& design) const;
    const std::string& getViewName() const { return _name; }
    void setViewName(const std::string& n) { _name = n; }

protected:
    GLView() = default;
    void updateScale();
    // For views ending their context: drops the cached textures and shared
    // program states while the context is still current.
    static void dropContextObjects();

    std::string _name;
    Size _frameSize{960, 640};
    Size _designSize{960, 640};
    ResolutionPolicy _policy = ResolutionPolicy::EXACT_FIT;
    float _scaleX = 1, _scaleY = 1;
    Rect _viewport{0, 0, 960, 640};
};

}  // namespace pb
