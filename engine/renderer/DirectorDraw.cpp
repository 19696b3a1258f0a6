// Placeholder until the renderer draws the scene.
#include "engine/scene/Director.h"

namespace pb {
void Director::drawScene() {}
}  // namespace pb
