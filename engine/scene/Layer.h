#pragma once
#include "engine/scene/Node.h"

namespace pb {

// A full-screen node placed by its origin; the anchor (centre by default) is
// the pivot of scale and rotation only.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
};

// A layer filled with one colour (drawn by the renderer).
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    bool initWithColor(const Color4B& color, float width, float height);
    void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;
};

}  // namespace pb
