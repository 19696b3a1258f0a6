#pragma once
// Headless view: EGL on Mesa's surfaceless platform with a pbuffer of the
// frame size (RGBA8, depth 24, stencil 8) and a GL ES 2 context. The frame
// size is fixed at creation.
#include "engine/renderer/GLView.h"

namespace pb {

class GLViewEGL : public GLView {
public:
    // Null (with a log line) when EGL cannot give a context.
    static GLViewEGL* create(const Size& frameSize);
    ~GLViewEGL() override;
    [[nodiscard]] bool init(const Size& frameSize);

    bool hasGL() const override { return _context != nullptr; }
    void makeCurrent() override;
    void swapBuffers() override;
    void end() override;
    // A pbuffer is a single buffer: each frame starts on the last one.
    int getBufferAge() const override { return _context ? 1 : 0; }

private:
    void* _display = nullptr;
    void* _surface = nullptr;
    void* _context = nullptr;
};

}  // namespace pb
