/*
 * Ties a context the platform owns to the engine's bookkeeping: init reports it as created, and
 * end drops what lives in it and reports it gone, without deleting it.
 */
#include "engine/renderer/external/GLViewExternal.h"

#include "engine/renderer/GL.h"

namespace pb {

GLViewExternal* GLViewExternal::create(const Size& frameSize) { return createObject<GLViewExternal>(frameSize); }

bool GLViewExternal::init(const Size& frameSize) {
    setViewName("external");
    _live = true;
    gl::contextCreated();
    setFrameSize(frameSize);
    return true;
}

GLViewExternal::~GLViewExternal() { end(); }

void GLViewExternal::swapBuffers() {
    if (_live) glFlush();
}

void GLViewExternal::end() {
    // The destructor's call after an explicit end stops here.
    if (!_live) return;
    dropContextObjects();
    _live = false;
    gl::contextDestroyed();
}

}  // namespace pb
