// Solid-colour layer: one white-textured quad, so it shares the standard
// program with sprites.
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
    renderer->addQuads(&q, 1, nullptr, _programState, BlendFunc::ALPHA_PREMULTIPLIED, _globalZOrder);
}

}  // namespace pb
