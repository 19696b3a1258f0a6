#pragma once
// Small helpers for nodes that build quads.
#include "engine/base/Math.h"
#include "engine/renderer/Renderer.h"

namespace pb {

// Corners of the local rectangle (x0, y0)-(x1, y1) through t.
inline void setQuadGeometry(Quad& q, const AffineTransform& t, float x0, float y0, float x1, float y1) {
    q.bl.x = t.a * x0 + t.c * y0 + t.tx;
    q.bl.y = t.b * x0 + t.d * y0 + t.ty;
    q.br.x = t.a * x1 + t.c * y0 + t.tx;
    q.br.y = t.b * x1 + t.d * y0 + t.ty;
    q.tl.x = t.a * x0 + t.c * y1 + t.tx;
    q.tl.y = t.b * x0 + t.d * y1 + t.ty;
    q.tr.x = t.a * x1 + t.c * y1 + t.tx;
    q.tr.y = t.b * x1 + t.d * y1 + t.ty;
}

// Texture coordinates: left, right, top (the image's upper edge), bottom.
inline void setQuadTexCoords(Quad& q, float left, float right, float top, float bottom) {
    q.tl.u = left;  q.tl.v = top;
    q.bl.u = left;  q.bl.v = bottom;
    q.tr.u = right; q.tr.v = top;
    q.br.u = right; q.br.v = bottom;
}

inline void setQuadColor(Quad& q, const Color4B& c) { q.tl.color = q.bl.color = q.tr.color = q.br.color = c; }

// Vertex colour of a node: colour times opacity, premultiplied when the
// texture is.
inline Color4B vertexColor(const Color3B& c, uint8_t opacity, bool premultiplied) {
    if (!premultiplied) return Color4B(c.r, c.g, c.b, opacity);
    return Color4B(static_cast<uint8_t>(c.r * opacity / 255), static_cast<uint8_t>(c.g * opacity / 255),
                   static_cast<uint8_t>(c.b * opacity / 255), opacity);
}

// Whether the standard program's output of zero (a transparent premultiplied
// texel, or a vertex colour of nothing) leaves the target as it was under this
// blend: the destination must be kept whole for a source alpha of 0.
inline bool blendKeepsTargetForZero(const BlendFunc& b) { return b.dst == GL_ONE || b.dst == GL_ONE_MINUS_SRC_ALPHA; }

// A quad of this vertex colour, drawn with the standard program and this blend,
// changes no pixel (a node faded out to opacity 0).
inline bool drawsNothing(const Color4B& c, const BlendFunc& b) {
    if (c.a != 0 || !blendKeepsTargetForZero(b)) return false;
    return (c.r == 0 && c.g == 0 && c.b == 0) || b.src == GL_SRC_ALPHA || b.src == GL_ZERO;
}

}  // namespace pb
