#pragma once
// A view whose GL ES 2 context belongs to the platform (a phone's GL surface):
// the platform makes it current on the thread that calls the frame loop and
// presents each frame itself, so making current and swapping do nothing here.
// The frame size follows the surface.
#include "engine/renderer/GLView.h"

namespace pb {

class GLViewExternal : public GLView {
public:
    // Call with the platform's context current on this thread.
    static GLViewExternal* create(const Size& frameSize);
    ~GLViewExternal() override;
    [[nodiscard]] bool init(const Size& frameSize);

    bool hasGL() const override { return _live; }
    // The platform presents the frame; finish it so nothing is left pending.
    void swapBuffers() override;
    // Drops what lives in the context, while it is still current.
    void end() override;
    // What the platform's surface holds when the next frame starts (EGL's
    // EGL_BUFFER_AGE_EXT queried before the frame, or 1 for a surface
    // swapped with EGL_BUFFER_PRESERVED); 0, the default, draws every
    // frame whole.
    void setBufferAge(int age) { _age = age < 0 ? 0 : age; }
    int getBufferAge() const override { return _live ? _age : 0; }

private:
    bool _live = false;
    int _age = 0;
};

}  // namespace pb
