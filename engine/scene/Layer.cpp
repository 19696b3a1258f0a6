/*
 * Builds layers that start at the Director's window size, plus coloured ones with a chosen size
 * and tint. LayerColor's default init uses transparent black.
 */
#include "engine/scene/Layer.h"

#include "engine/scene/Director.h"

namespace pb {

Layer* Layer::create() { return createObject<Layer>(); }

bool Layer::init() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

LayerColor* LayerColor::create() { return createObject<LayerColor>(); }

LayerColor* LayerColor::create(const Color4B& c) {
    Size s = Director::getInstance()->getWinSize();
    return create(c, s.width, s.height);
}

LayerColor* LayerColor::create(const Color4B& c, float w, float h) {
    LayerColor* l = new (std::nothrow) LayerColor();
    if (l && l->initWithColor(c, w, h)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

bool LayerColor::init() {
    Size s = Director::getInstance()->getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& c, float w, float h) {
    if (!Layer::init()) return false;
    // Must follow Layer::init, which has just set the window size.
    setContentSize(Size(w, h));
    setColor(Color3B(c.r, c.g, c.b));
    // Alpha becomes node opacity: Color4B(255, 0, 0, 128) gives a red layer at opacity 128.
    setOpacity(c.a);
    return true;
}

}  // namespace pb
