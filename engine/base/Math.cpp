/*
 * Defines the shared constants and the larger rectangle and matrix operations. The matrix builders
 * all go through concat, so the order of its operands decides which step a point meets first.
 */
#include "engine/base/Math.h"

#include <algorithm>

namespace pb {

const Vec2 Vec2::ZERO{0, 0};
const Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
const Size Size::ZERO{0, 0};
const Rect Rect::ZERO{0, 0, 0, 0};
const Color3B Color3B::WHITE{255, 255, 255};
const Color3B Color3B::BLACK{0, 0, 0};
const Color3B Color3B::RED{255, 0, 0};
const Color3B Color3B::GREEN{0, 255, 0};
const Color3B Color3B::BLUE{0, 0, 255};
const Color4F Color4F::BLACK{0, 0, 0, 1};
const Color4F Color4F::WHITE{1, 1, 1, 1};

// An empty rectangle still counts through its origin: joining (0,0,0,0) with (5,5,1,1) gives
// (0,0,6,6).
Rect Rect::unionWithRect(const Rect& r) const {
    float minX = std::min(getMinX(), r.getMinX());
    float minY = std::min(getMinY(), r.getMinY());
    float maxX = std::max(getMaxX(), r.getMaxX());
    float maxY = std::max(getMaxY(), r.getMaxY());
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Rect AffineTransform::applyRect(const Rect& r) const {
    // All four corners are needed, because after a rotation or a flip any of them can be the
    // outermost.
    Vec2 p[4] = {apply({r.getMinX(), r.getMinY()}), apply({r.getMaxX(), r.getMinY()}),
                 apply({r.getMinX(), r.getMaxY()}), apply({r.getMaxX(), r.getMaxY()})};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

AffineTransform AffineTransform::concat(const AffineTransform& o) const {
    return make(a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
                tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty);
}

// The new step goes before the existing transform. Translating a doubling matrix by (10, 0) sends
// the point (1, 0) to (11, 0) and then to (22, 0).
AffineTransform AffineTransform::translate(float x, float y) const {
    return make(1, 0, 0, 1, x, y).concat(*this);
}

AffineTransform AffineTransform::scale(float sx, float sy) const {
    return make(sx, 0, 0, sy, 0, 0).concat(*this);
}

AffineTransform AffineTransform::rotate(float r) const {
    float s = std::sin(r), co = std::cos(r);
    return make(co, s, -s, co, 0, 0).concat(*this);
}

AffineTransform AffineTransform::invert() const {
    float det = a * d - b * c;
    // A matrix that flattens the plane has no inverse; the identity is returned, so callers get no
    // error.
    if (det == 0) return identity();
    float inv = 1.0f / det;
    return make(d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv);
}

}  // namespace pb
