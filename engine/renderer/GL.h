#pragma once
// GL ES 2 entry points and the little context bookkeeping the renderer needs.
// Backends report when a context comes and goes; GL objects remember the
// generation they were made in and are rebuilt (or dropped) when it changes.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace pb::gl {

// True while a backend has a current context on this thread.
bool hasContext();
// Changes whenever a context is created or destroyed.
unsigned contextGeneration();
void contextCreated();
void contextDestroyed();
// Logs (once per site) any pending GL error; returns true if there was one.
bool checkError(const char* where);

}  // namespace pb::gl
