/*
 * Keeps one flag and one counter for the GL context; creating and destroying both raise the
 * counter, so a generation number saved before either no longer matches.
 */
#include "engine/renderer/GL.h"

#include "engine/base/Log.h"

namespace pb::gl {

static bool g_has = false;
static unsigned g_gen = 1;

bool hasContext() { return g_has; }
unsigned contextGeneration() { return g_gen; }
void contextCreated() {
    g_has = true;
    ++g_gen;
}
void contextDestroyed() {
    g_has = false;
    ++g_gen;
}

bool checkError(const char* where) {
    if (!g_has) return false;
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) return false;
    logError("GL error 0x%04x at %s", e, where);
    while (glGetError() != GL_NO_ERROR) {}
    return true;
}

}  // namespace pb::gl
