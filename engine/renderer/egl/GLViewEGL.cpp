/*
 * Provides an offscreen GL ES 2 context without a window system, drawing into an EGL pbuffer. init
 * obtains display, configuration, surface and context in that order and stores the handles only
 * once the context is current. A non-null _context therefore marks a working view, and
 * makeCurrent, swapBuffers and end do nothing without one.
 */
#include "engine/renderer/egl/GLViewEGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "engine/base/Log.h"
#include "engine/renderer/GL.h"

namespace pb {

GLViewEGL* GLViewEGL::create(const Size& frameSize) { return createObject<GLViewEGL>(frameSize); }

bool GLViewEGL::init(const Size& frameSize) {
    setViewName("egl");
    // This is an extension function, so it is looked up at run time and may be absent.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        logError("GLViewEGL: eglGetPlatformDisplayEXT is missing");
        return false;
    }
    EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) {
        logError("GLViewEGL: no surfaceless EGL display (0x%x)", eglGetError());
        return false;
    }
    // The bound API decides what kind of context eglCreateContext makes, and other code on this
    // thread may have bound desktop GL.
    eglBindAPI(EGL_OPENGL_ES_API);
    GLContextAttrs a = getGLContextAttrs();
    // EGL treats the colour, depth and stencil sizes as minimums, so the chosen config can have
    // more bits than asked for.
    const EGLint cfgAttrs[] = {EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                               EGL_RED_SIZE,        a.redBits,       EGL_GREEN_SIZE,      a.greenBits,
                               EGL_BLUE_SIZE,       a.blueBits,      EGL_ALPHA_SIZE,      a.alphaBits,
                               EGL_DEPTH_SIZE,      a.depthBits,     EGL_STENCIL_SIZE,    a.stencilBits,
                               EGL_NONE};
    EGLConfig cfg = nullptr;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, cfgAttrs, &cfg, 1, &n) || n < 1) {
        logError("GLViewEGL: no pbuffer config with RGBA8/depth%d/stencil%d", a.depthBits, a.stencilBits);
        return false;
    }
    // Fractions are cut before the check below, so a width of 0.5 becomes 0 and the pbuffer gets a
    // width of 1.
    int w = static_cast<int>(frameSize.width), h = static_cast<int>(frameSize.height);
    const EGLint pbAttrs[] = {EGL_WIDTH, w > 0 ? w : 1, EGL_HEIGHT, h > 0 ? h : 1, EGL_NONE};
    EGLSurface surf = eglCreatePbufferSurface(dpy, cfg, pbAttrs);
    if (surf == EGL_NO_SURFACE) {
        logError("GLViewEGL: cannot create a %dx%d pbuffer (0x%x)", w, h, eglGetError());
        return false;
    }
    const EGLint ctxAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, cfg, EGL_NO_CONTEXT, ctxAttrs);
    if (ctx == EGL_NO_CONTEXT) {
        logError("GLViewEGL: cannot create a GL ES 2 context (0x%x)", eglGetError());
        eglDestroySurface(dpy, surf);
        return false;
    }
    if (!eglMakeCurrent(dpy, surf, surf, ctx)) {
        logError("GLViewEGL: eglMakeCurrent failed (0x%x)", eglGetError());
        eglDestroyContext(dpy, ctx);
        eglDestroySurface(dpy, surf);
        return false;
    }
    _display = dpy;
    _surface = surf;
    _context = ctx;
    gl::contextCreated();
    setFrameSize(Size(static_cast<float>(w), static_cast<float>(h)));
    return true;
}

GLViewEGL::~GLViewEGL() { end(); }

void GLViewEGL::makeCurrent() {
    if (_context) eglMakeCurrent(_display, _surface, _surface, _context);
}

void GLViewEGL::swapBuffers() {
    // A pbuffer has no front buffer and no swap to wait on: the frame is
    // finished here. Only flushing would let the driver queue frame after
    // frame (each holds its binned commands, megabytes in a busy scene)
    // whenever drawing runs ahead of rasterizing, as it does on fixed steps.
    if (_context) glFinish();
}

// The order matters: GL objects are dropped while their context still exists, then the thread lets
// go of it, because EGL puts off destroying a context that is current. Clearing _context makes a
// second call harmless, such as the destructor's after an explicit end.
void GLViewEGL::end() {
    if (!_context) return;
    dropContextObjects();  // GL objects die with the context
    eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(_display, _context);
    eglDestroySurface(_display, _surface);
    _context = nullptr;
    _surface = nullptr;
    gl::contextDestroyed();
}

}  // namespace pb
