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

private:
    bool _live = false;
};

}  // namespace pb
