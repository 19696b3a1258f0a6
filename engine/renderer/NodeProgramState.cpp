// Node's program-state slot, kept here so the scene graph needs no renderer types.
#include "engine/renderer/GLProgram.h"
#include "engine/scene/Node.h"

namespace pb {

void Node::setGLProgramState(GLProgramState* s) {
    if (s == _programState) return;
    _programStateRef.reset(s);
    _programState = s;
}

}  // namespace pb
