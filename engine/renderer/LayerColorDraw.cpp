// Solid-colour layer: one white-textured quad, so it shares the standard
// program with sprites.
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/QuadUtil.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Layer.h"

namespace pb {

void LayerColor::draw(Renderer* renderer, const AffineTransform& transform, uint32_t) {
    if (!renderer || _displayedOpacity == 0) return;
    Quad q;
    setQuadGeometry(q, transform, 0, 0, _contentSize.width, _contentSize.height);
    setQuadTexCoords(q, 0, 1, 0, 1);
    setQuadColor(q, vertexColor(_displayedColor, _displayedOpacity, true));
    // At full opacity the colour replaces what is behind: no blending needed,
    // and the renderer may leave out what it covers.
    const bool standard = !_programState || _programState->getGLProgram() == GLProgram::getStandard();
    const bool opaque = _displayedOpacity == 255 && standard;
    renderer->addQuads(&q, 1, nullptr, _programState, opaque ? BlendFunc::DISABLE : BlendFunc::ALPHA_PREMULTIPLIED,
                       _globalZOrder);
}

}  // namespace pb
