// Placeholder until the renderer draws solid quads.
#include "engine/scene/Layer.h"

namespace pb {
void LayerColor::draw(Renderer*, const AffineTransform&, uint32_t) {}
}  // namespace pb
