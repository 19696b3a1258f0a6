/*
 * Draws a sprite cropped to a percentage, and provides actions that animate that percentage. The
 * timer holds the sprite without adding it as a child, so draw() reads its texture, flip, tint,
 * program and blend on each call and builds one quad from them. visibleRect() decides the crop in
 * content space, and draw() converts it to texture coordinates. The actions act only through
 * setPercentage(), which clamps whatever they compute.
 */
#include "engine/scene/ProgressTimer.h"

#include <algorithm>

#include "engine/renderer/QuadUtil.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"

namespace pb {

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    ProgressTimer* p = new (std::nothrow) ProgressTimer();
    if (p && p->initWithSprite(sprite)) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

ProgressTimer::~ProgressTimer() = default;

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    if (sprite == _sprite) return;
    _sprite.reset(sprite);
    setContentSize(sprite ? sprite->getContentSize() : Size::ZERO);
}

void ProgressTimer::setMidpoint(const Vec2& m) { _midpoint = Vec2(clampf(m.x, 0, 1), clampf(m.y, 0, 1)); }
void ProgressTimer::setBarChangeRate(const Vec2& r) { _rate = Vec2(clampf(r.x, 0, 1), clampf(r.y, 0, 1)); }
void ProgressTimer::setPercentage(float p) { _percentage = clampf(p, 0, 100); }

Rect ProgressTimer::visibleRect() const {
    if (!_sprite) return Rect::ZERO;
    Size s = _sprite->getContentSize();
    // Percentage, midpoint and rate matter only for BAR; the default type shows the whole sprite
    // even at 0 percent.
    if (_type != Type::BAR) return Rect(0, 0, s.width, s.height);
    float alpha = _percentage / 100.0f;
    // Along an axis with rate 1 the visible extent is alpha, with rate 0 the
    // whole length; it spreads from the midpoint in proportion to the room
    // on each side.
    auto axis = [&](float mid, float rate, float len, float& lo, float& hi) {
        // With length 200, midpoint 0.5, rate 1 and 25 percent, e is 0.25 and the span is 75 to
        // 125. A midpoint of 0 gives 0 to 50; reversed, it becomes 1 and gives 150 to 200.
        float e = (1 - rate) + rate * alpha;
        float m = _reverse ? 1 - mid : mid;
        lo = (m - m * e) * len;
        hi = (m + (1 - m) * e) * len;
    };
    float x0, x1, y0, y1;
    axis(_midpoint.x, _rate.x, s.width, x0, x1);
    axis(_midpoint.y, _rate.y, s.height, y0, y1);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

void ProgressTimer::draw(Renderer* renderer, const AffineTransform& t, uint32_t) {
    if (!_sprite || !_sprite->getTexture() || !renderer) return;
    Rect vis = visibleRect();
    // Besides skipping an empty bar, this keeps the divisions by the content size below from
    // dividing by zero, since a zero-sized sprite has a zero-sized visible part.
    if (vis.size.width <= 0 || vis.size.height <= 0) return;
    Texture2D* tex = _sprite->getTexture();
    Size cs = _sprite->getContentSize();
    Rect tr = _sprite->getTextureRect();
    // Content x maps to the texture rect left to right; content y bottom-up
    // maps to the rect's rows top-down.
    float fx0 = vis.getMinX() / cs.width, fx1 = vis.getMaxX() / cs.width;
    float fy0 = vis.getMinY() / cs.height, fy1 = vis.getMaxY() / cs.height;
    float l = tex->texU(tr.origin.x + fx0 * tr.size.width), r = tex->texU(tr.origin.x + fx1 * tr.size.width);
    // For the lower half of a 100-pixel-high rect starting at row 0, fy0 is 0 and fy1 is 0.5, so
    // bottom samples row 100 and top row 50.
    float bottom = tex->texV(tr.origin.y + (1 - fy0) * tr.size.height);
    float top = tex->texV(tr.origin.y + (1 - fy1) * tr.size.height);
    // Mirrors the sampled columns while the geometry stays put: a visible left quarter shows the
    // picture's right quarter, with l greater than r so that it reads backwards.
    if (_sprite->isFlippedX()) {
        l = tex->texU(tr.origin.x + (1 - fx0) * tr.size.width);
        r = tex->texU(tr.origin.x + (1 - fx1) * tr.size.width);
    }
    Quad q;
    setQuadGeometry(q, t, vis.getMinX(), vis.getMinY(), vis.getMaxX(), vis.getMaxY());
    setQuadTexCoords(q, l, r, top, bottom);
    const Color3B& sc = _sprite->getColor();
    // Both tints are multiplied with 255 as neutral; 128 with 128 gives 64.
    Color3B c(static_cast<uint8_t>(sc.r * _displayedColor.r / 255), static_cast<uint8_t>(sc.g * _displayedColor.g / 255),
              static_cast<uint8_t>(sc.b * _displayedColor.b / 255));
    uint8_t op = static_cast<uint8_t>(_sprite->getOpacity() * _displayedOpacity / 255);
    setQuadColor(q, vertexColor(c, op, tex->hasPremultipliedAlpha()));
    renderer->addQuads(&q, 1, tex, _sprite->getGLProgramState(), _sprite->getBlendFunc(), _globalZOrder);
}

// --- actions -------------------------------------------------------------------

ProgressTo* ProgressTo::create(double d, float p) { return createObject<ProgressTo>(d, p); }

bool ProgressTo::init(double d, float p) {
    _to = p;
    return initWithDuration(d);
}

void ProgressTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at start, not at creation, so the move begins wherever the timer then stands. Other
    // node types are ignored here and in update().
    if (auto* p = dynamic_cast<ProgressTimer*>(target)) _from = p->getPercentage();
}

void ProgressTo::update(float t) {
    if (auto* p = dynamic_cast<ProgressTimer*>(_target)) p->setPercentage(_from + (_to - _from) * t);
}

// The start value is not carried over, because startWithTarget() reads it afresh.
ProgressTo* ProgressTo::clone() const { return create(_duration, _to); }

ProgressFromTo* ProgressFromTo::create(double d, float from, float to) { return createObject<ProgressFromTo>(d, from, to); }

bool ProgressFromTo::init(double d, float from, float to) {
    _from = from;
    _to = to;
    return initWithDuration(d);
}

void ProgressFromTo::update(float t) {
    if (auto* p = dynamic_cast<ProgressTimer*>(_target)) p->setPercentage(_from + (_to - _from) * t);
}

ProgressFromTo* ProgressFromTo::clone() const { return create(_duration, _from, _to); }
ProgressFromTo* ProgressFromTo::reverse() const { return create(_duration, _to, _from); }

}  // namespace pb
