#include "engine/renderer/Occlusion.h"

#include <algorithm>
#include <cmath>

namespace pb {

namespace {

using Box = Occlusion::Box;

float area(const Box& b) { return (b.x1 - b.x0) * (b.y1 - b.y0); }

// One colour, and texture coordinates the two triangles interpolate as one
// plane: then any part of the quad can be drawn on its own and sample alike.
bool isPlanar(const Quad& q) {
    auto same = [](const Color4B& a, const Color4B& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
    if (!same(q.tl.color, q.bl.color) || !same(q.tl.color, q.tr.color) || !same(q.tl.color, q.br.color)) return false;
    auto near = [](float a, float b) { return std::abs(a - b) <= 1e-6f * std::max(1.0f, std::abs(a)); };
    return near(q.tr.u, q.tl.u + q.br.u - q.bl.u) && near(q.tr.v, q.tl.v + q.br.v - q.bl.v);
}

bool overlaps(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }
bool contains(const Box& outer, const Box& b) {
    return outer.x0 <= b.x0 && outer.y0 <= b.y0 && b.x1 <= outer.x1 && b.y1 <= outer.y1;
}

// Inside, touching no edge of outer except where outer reaches the edge of the
// drawn area (bounds; none when unbounded).
bool insideStrictly(const Box& outer, const Box& b, const Box* bounds) {
    auto ok = [](float inner, float edge, bool innerBelow, bool atBound) {
        return atBound || (innerBelow ? inner < edge : inner > edge);
    };
    return ok(b.x0, outer.x0, false, bounds && outer.x0 <= bounds->x0) &&
           ok(b.y0, outer.y0, false, bounds && outer.y0 <= bounds->y0) &&
           ok(b.x1, outer.x1, true, bounds && outer.x1 >= bounds->x1) &&
           ok(b.y1, outer.y1, true, bounds && outer.y1 >= bounds->y1) && contains(outer, b);
}

// The quad q restricted to part (inside its rectangle): corners keep their
// roles (each takes the part's edge on its own side) and attributes are
// interpolated over the rectangle.
Quad partOf(const Quad& q, const Box& whole, const Box& part) {
    const bool turned = !(q.tl.x == q.bl.x && q.tr.x == q.br.x);  // bl->br runs up or down
    auto at = [&](const V2F_C4B_T2F& corner) {
        V2F_C4B_T2F v = corner;
        v.x = corner.x == whole.x0 ? part.x0 : part.x1;
        v.y = corner.y == whole.y0 ? part.y0 : part.y1;
        // s along bl->br, t along bl->tl, in [0, 1].
        float s, t;
        if (!turned) {
            s = (v.x - q.bl.x) / (q.br.x - q.bl.x);
            t = (v.y - q.bl.y) / (q.tl.y - q.bl.y);
        } else {
            s = (v.y - q.bl.y) / (q.br.y - q.bl.y);
            t = (v.x - q.bl.x) / (q.tl.x - q.bl.x);
        }
        // Exact at the whole quad's own corners.
        auto mix = [&](float bl, float br, float tl, float tr) {
            return (1 - s) * (1 - t) * bl + s * (1 - t) * br + (1 - s) * t * tl + s * t * tr;
        };
        v.u = mix(q.bl.u, q.br.u, q.tl.u, q.tr.u);
        v.v = mix(q.bl.v, q.br.v, q.tl.v, q.tr.v);
        return v;
    };
    return Quad{at(q.tl), at(q.bl), at(q.tr), at(q.br)};
}

}  // namespace

Occlusion::Box Occlusion::boundsOf(const Quad& q) {
    return Box{std::min({q.tl.x, q.bl.x, q.tr.x, q.br.x}), std::min({q.tl.y, q.bl.y, q.tr.y, q.br.y}),
               std::max({q.tl.x, q.bl.x, q.tr.x, q.br.x}), std::max({q.tl.y, q.bl.y, q.tr.y, q.br.y})};
}

bool Occlusion::clip(Box& b, const Box& lim) {
    b.x0 = std::max(b.x0, lim.x0);
    b.y0 = std::max(b.y0, lim.y0);
    b.x1 = std::min(b.x1, lim.x1);
    b.y1 = std::min(b.y1, lim.y1);
    return b.x0 < b.x1 && b.y0 < b.y1;
}

bool Occlusion::isAxisAligned(const Quad& q) {
    return (q.tl.x == q.bl.x && q.tr.x == q.br.x && q.tl.y == q.tr.y && q.bl.y == q.br.y) ||
           (q.tl.y == q.bl.y && q.tr.y == q.br.y && q.tl.x == q.tr.x && q.bl.x == q.br.x);
}

void Occlusion::visibleParts(const Quad& q, std::vector<Quad>& out, bool unblended) const {
    Box b = boundsOf(q);
    const Box lim{_bounds.getMinX(), _bounds.getMinY(), _bounds.getMaxX(), _bounds.getMaxY()};
    if (_bounded && !clip(b, lim)) return;  // wholly outside the target: nothing is drawn
    const bool aligned = isAxisAligned(q);
    bool anyOverlap = false;
    for (const Box& c : _covers) {
        if (!overlaps(c, b)) continue;
        // Every pixel it would draw is written again later. An edge of a quad
        // along a cover's edge takes the same pixels as the cover's; a turned
        // quad only touching a cover's edge might take a pixel there the cover
        // leaves, so it must lie strictly inside (or reach past the target).
        if (aligned ? contains(c, b) : insideStrictly(c, b, _bounded ? &lim : nullptr)) return;
        anyOverlap = anyOverlap || c.cuts || unblended;
    }
    if (!anyOverlap || !aligned || area(b) < kMinCutArea || !isPlanar(q)) {
        out.push_back(q);
        return;
    }
    // Cut the (clipped) rectangle by each cover it meets into what lies outside.
    Box parts[kMaxParts], next[kMaxParts];
    size_t n = 1;
    parts[0] = b;
    bool cut = false;
    for (const Box& c : _covers) {
        if (!c.cuts && !unblended) continue;
        size_t m = 0;
        bool fits = true;
        for (size_t i = 0; i < n && fits; ++i) {
            const Box& p = parts[i];
            if (!overlaps(c, p)) {
                next[m++] = p;
                continue;
            }
            Box pieces[4];
            size_t k = 0;
            if (c.y0 > p.y0) pieces[k++] = Box{p.x0, p.y0, p.x1, c.y0};
            if (c.y1 < p.y1) pieces[k++] = Box{p.x0, c.y1, p.x1, p.y1};
            const float y0 = std::max(p.y0, c.y0), y1 = std::min(p.y1, c.y1);
            if (c.x0 > p.x0) pieces[k++] = Box{p.x0, y0, c.x0, y1};
            if (c.x1 < p.x1) pieces[k++] = Box{c.x1, y0, p.x1, y1};
            if (m + k + (n - i - 1) > kMaxParts) {
                fits = false;
                break;
            }
            for (size_t j = 0; j < k; ++j) next[m++] = pieces[j];
        }
        if (!fits) continue;  // this cover would cut too finely: drawn over instead
        std::copy(next, next + m, parts);
        n = m;
        cut = true;
        if (n == 0) return;
    }
    if (!cut) {
        out.push_back(q);
        return;
    }
    const Box whole = boundsOf(q);
    for (size_t i = 0; i < n; ++i) out.push_back(partOf(q, whole, parts[i]));
}

namespace {

// An axis-aligned box strictly inside a turned (or turned and stretched)
// rectangle, centred in it and as large as its slant allows; false for other
// shapes and steep turns.
bool insideTurned(const Quad& q, Box& out) {
    const float ex = q.br.x - q.bl.x, ey = q.br.y - q.bl.y;  // bl->br
    const float fx = q.tl.x - q.bl.x, fy = q.tl.y - q.bl.y;  // bl->tl
    const float det = ex * fy - fx * ey;
    const float size = std::abs(ex) + std::abs(ey) + std::abs(fx) + std::abs(fy);
    if (std::abs(det) < 1e-6f * size * size) return false;
    // A parallelogram: the fourth corner where the other three put it.
    if (std::abs(q.tr.x - (q.tl.x + ex)) > 1e-4f * size || std::abs(q.tr.y - (q.tl.y + ey)) > 1e-4f * size)
        return false;
    // A box (+-w, +-h) about the centre stays inside while, in the quad's own
    // coordinates (0..1 along each side), no corner moves more than half:
    // A w + B h <= 1/2 and C w + D h <= 1/2. Both at the limit:
    const float A = std::abs(fy / det), B = std::abs(fx / det), C = std::abs(ey / det), D = std::abs(ex / det);
    const float den = A * D - B * C;
    if (den <= 0) return false;
    const float margin = 0.01f + 1e-4f * size;
    const float w = 0.5f * (D - B) / den - margin, h = 0.5f * (A - C) / den - margin;
    if (w <= 0 || h <= 0) return false;
    const float cx = q.bl.x + (ex + fx) / 2, cy = q.bl.y + (ey + fy) / 2;
    out = Box{cx - w, cy - h, cx + w, cy + h};
    return true;
}

// Upright bands strictly inside a convex quad, each the widest box over its
// height: across the turned rectangle's long sides, which a slight turn keeps
// near an axis, they lose only a sliver along each (a single box loses the
// whole slant). Along y, or along x when across is true. Writes at most
// kMaxBands; returns how many and their area.
size_t bandsInside(const Quad& q, bool across, Box* out, float& total) {
    total = 0;
    // Corners in order round the quad, with x and y swapped for bands along x.
    Vec2 p[4] = {{q.bl.x, q.bl.y}, {q.br.x, q.br.y}, {q.tr.x, q.tr.y}, {q.tl.x, q.tl.y}};
    if (across)
        for (Vec2& v : p) std::swap(v.x, v.y);
    float ys[4] = {p[0].y, p[1].y, p[2].y, p[3].y};
    std::sort(ys, ys + 4);
    // Between the two middle corners both sides run through the whole height;
    // beyond them lie only the end triangles.
    const float lo = ys[1], hi = ys[2];
    float size = 0, slope = 0;
    for (int i = 0; i < 4; ++i) {
        const Vec2 a = p[i], b = p[(i + 1) % 4];
        size += std::abs(b.x - a.x) + std::abs(b.y - a.y);
        // The steepest side crossing the bands sets how much each band loses.
        if (std::min(a.y, b.y) <= lo && std::max(a.y, b.y) >= hi && a.y != b.y)
            slope = std::max(slope, std::abs((b.x - a.x) / (b.y - a.y)));
    }
    const float margin = 0.01f + 1e-4f * size;
    // Steep turns (about 27 degrees on) leave bands little: none.
    if (hi - lo <= 2 * margin || slope > 0.5f) return 0;
    // The chord at height y (the quad is convex: every side met is crossed).
    auto chord = [&](float y, float& x0, float& x1) {
        x0 = INFINITY;
        x1 = -INFINITY;
        for (int i = 0; i < 4; ++i) {
            const Vec2 a = p[i], b = p[(i + 1) % 4];
            if (a.y == b.y || y < std::min(a.y, b.y) || y > std::max(a.y, b.y)) continue;
            const float x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
        }
    };
    // Bands short enough that each loses at most about kBandSlack units of
    // width along a side.
    const size_t n =
        std::clamp<size_t>(size_t(std::ceil((hi - lo) * slope / Occlusion::kBandSlack)), 1, Occlusion::kMaxBands);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        const float y0 = lo + (hi - lo) * float(i) / float(n),
                    y1 = i + 1 == n ? hi : lo + (hi - lo) * float(i + 1) / float(n);
        float a0, a1, b0, b1;
        chord(y0, a0, a1);
        chord(y1, b0, b1);
        // The left side is convex and the right concave in y: over the band
        // the narrowest chord is at one of its ends.
        // Neighbouring bands meet exactly (a quad across them is cut by both
        // to nothing); only the outer ends keep a margin from the sides there.
        Box b{std::max(a0, b0) + margin, i == 0 ? y0 + margin : y0, std::min(a1, b1) - margin,
              i + 1 == n ? y1 - margin : y1};
        if (b.x0 >= b.x1 || b.y0 >= b.y1) continue;
        if (across) b = Box{b.y0, b.x0, b.y1, b.x1};
        total += area(b);
        out[k++] = b;
    }
    return k;
}

}  // namespace

void Occlusion::addCover(const Quad& q, bool cuts) {
    if (isAxisAligned(q)) {
        addBox(boundsOf(q), cuts);
        return;
    }
    Box one;
    const float oneArea = insideTurned(q, one) ? area(one) : 0;
    Box rows[kMaxBands], cols[kMaxBands];
    float rowsArea, colsArea;
    const size_t nr = bandsInside(q, false, rows, rowsArea), nc = bandsInside(q, true, cols, colsArea);
    if (std::max(rowsArea, colsArea) > oneArea) {
        const bool byRows = rowsArea >= colsArea;
        for (size_t i = 0; i < (byRows ? nr : nc); ++i) addBox(byRows ? rows[i] : cols[i], cuts);
    } else if (oneArea > 0) {
        addBox(one, cuts);
    }
}

void Occlusion::addBox(Box b, bool cuts) {
    b.cuts = cuts;
    if (_bounded) {
        b.x0 = std::max(b.x0, _bounds.getMinX());
        b.y0 = std::max(b.y0, _bounds.getMinY());
        b.x1 = std::min(b.x1, _bounds.getMaxX());
        b.y1 = std::min(b.y1, _bounds.getMaxY());
    }
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
    // Largest first: a quad under a large cover is found at once, and cutting
    // by large covers first leaves fewer parts.
    auto larger = [](const Box& x, const Box& y) { return area(x) > area(y); };
    if (_covers.size() == kMaxCovers) {
        if (!larger(b, _covers.back())) return;
        _covers.pop_back();
    }
    _covers.insert(std::upper_bound(_covers.begin(), _covers.end(), b, larger), b);
}

bool Occlusion::partOver(const Quad& q, float u0, float u1, float v0, float v1, float minArea, Quad& out) {
    // Coordinates along bl->br (u) and bl->tl (v) only.
    if (q.tl.u != q.bl.u || q.tr.u != q.br.u || q.tl.v != q.tr.v || q.bl.v != q.br.v) return false;
    if (q.br.u == q.bl.u || q.tl.v == q.bl.v) return false;
    const float ex = q.br.x - q.bl.x, ey = q.br.y - q.bl.y, fx = q.tl.x - q.bl.x, fy = q.tl.y - q.bl.y;
    const float size = std::abs(ex) + std::abs(ey) + std::abs(fx) + std::abs(fy);
    if (std::abs(q.tr.x - (q.tl.x + ex)) > 1e-4f * size || std::abs(q.tr.y - (q.tl.y + ey)) > 1e-4f * size)
        return false;
    // The part's range along each side, as fractions of it.
    auto range = [](float a, float b, float lo, float hi, float& s0, float& s1) {
        s0 = std::clamp((lo - a) / (b - a), 0.0f, 1.0f);
        s1 = std::clamp((hi - a) / (b - a), 0.0f, 1.0f);
        if (s0 > s1) std::swap(s0, s1);
        return s0 < s1;
    };
    float s0, s1, t0, t1;
    if (!range(q.bl.u, q.br.u, u0, u1, s0, s1) || !range(q.bl.v, q.tl.v, v0, v1, t0, t1)) return false;
    if (std::abs(ex * fy - ey * fx) * (s1 - s0) * (t1 - t0) < minArea) return false;
    // Each corner where the whole quad's would be at the same fractions:
    // exactly on the quad's own edges at 0 and 1.
    auto lerp = [](float a, float b, float s) { return s == 1 ? b : a + s * (b - a); };
    auto at = [&](const V2F_C4B_T2F& base, float s, float t) {
        V2F_C4B_T2F v = base;
        v.x = lerp(lerp(q.bl.x, q.br.x, s), lerp(q.tl.x, q.tr.x, s), t);
        v.y = lerp(lerp(q.bl.y, q.br.y, s), lerp(q.tl.y, q.tr.y, s), t);
        v.u = q.bl.u + s * (q.br.u - q.bl.u);
        v.v = q.bl.v + t * (q.tl.v - q.bl.v);
        return v;
    };
    out = Quad{at(q.tl, s0, t1), at(q.bl, s0, t0), at(q.tr, s1, t1), at(q.br, s1, t0)};
    return true;
}

void Occlusion::hideCovered(const std::vector<Quad>& quads, std::vector<Quad>& kept, std::vector<Span>& spans,
                            const Size& target, const std::vector<uint8_t>* quadCovers,
                            const std::vector<Quad>* coreCovers) {
    // The pass starts on its own target; render-target passes restore it when
    // they end, but a custom command may change anything, so only the draws
    // before the first one are clipped to it.
    size_t firstCustom = spans.size();
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i].kind == Span::Barrier) {
            firstCustom = i;
            break;
        }
    const Rect bounds(0, 0, target.width, target.height);
    Occlusion& occ = *this;
    occ.reset();
    kept.clear();  // back to front, until reversed at the end
    kept.reserve(quads.size());
    int depth = 0;  // inside render-target passes
    for (size_t i = spans.size(); i-- > 0;) {
        Span& s = spans[i];
        if (s.kind != Span::Draw) {
            occ.reset();
            if (s.kind == Span::GroupEnd) ++depth;
            if (s.kind == Span::GroupBegin && depth > 0) --depth;
            continue;
        }
        occ._bounded = depth == 0 && i < firstCustom;
        occ._bounds = occ._bounded ? bounds : Rect();
        const size_t end = kept.size();
        const bool some = s.someCover && quadCovers;
        for (uint32_t k = s.count; k-- > 0;) {
            const Quad& q = quads[s.first + k];
            occ.visibleParts(q, kept, s.covers);
            const uint8_t mark = some ? (*quadCovers)[s.first + k] : 0;
            if (s.covers || mark == kCovers) occ.addCover(q, s.covers);
            else if (mark == kCoreCovers && coreCovers) occ.addCover((*coreCovers)[s.first + k], false);
        }
        s.first = static_cast<uint32_t>(end);
        s.count = static_cast<uint32_t>(kept.size() - end);
    }
    // Front to back again (the parts of one quad do not overlap: their order
    // does not matter).
    std::reverse(kept.begin(), kept.end());
    const uint32_t total = static_cast<uint32_t>(kept.size());
    for (Span& s : spans)
        if (s.kind == Span::Draw) s.first = total - (s.first + s.count);
}

}  // namespace pb
