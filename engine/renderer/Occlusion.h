#pragma once
// Hidden-surface removal over one renderer pass, before it is executed.
//
// A quad drawn without blending by the standard program (an opaque picture or
// cell at full opacity) replaces every pixel it covers, whatever was there. So
// what an earlier quad of the same pass put under it never shows, provided no
// command between the two could change GL state (custom commands and render
// target passes end a stretch). Walking the pass backwards, the covers met so
// far drop the quads lying wholly under them and cut axis-aligned quads down
// to the parts that still show. A quad of a blended draw that samples only
// opaque texels at full opacity writes its pixels just the same and covers
// too, but cuts only unblended quads (see hideCovered). Exact: a pixel is left
// out only where a later cover writes it anyway; the cut parts sample the
// picture as the whole quad did (up to float rounding of the interpolated
// coordinates).
//
// Main thread (the renderer's); no GL.
#include <cstdint>
#include <vector>

#include "engine/base/Math.h"
#include "engine/renderer/Renderer.h"

namespace pb {

class Occlusion {
public:
    // One entry of the pass, in drawing order.
    struct Span {
        enum Kind : uint8_t { Draw, Barrier, GroupBegin, GroupEnd } kind = Draw;
        bool covers = false;       // a draw that overwrites what it covers
        bool someCover = false;    // only its quads marked in quadCovers do
        uint32_t first = 0, count = 0;
    };

    // Writes into `out` (emptied first) the quads of `in` that show, in
    // drawing order, and points the draws' first and count at them: hidden
    // quads are gone, cut ones replaced by their visible parts; a draw may end
    // with no quads. target: the size of the pass's own target (what lies
    // outside it is never drawn); quads of render-target passes (between
    // GroupBegin and GroupEnd) are not clipped to it. quadCovers (by index
    // into `in`, read for spans marked someCover) marks single quads that
    // overwrite what they cover although their draw blends; they cut only
    // unblended quads and drop blended ones wholly under them (the parts of
    // a cut quad sample its picture up to a rounding of the coordinates: on
    // a blended one that can add up to 2/255 where it shows). Uses this
    // object's storage, kept for the next pass (whatever it held before is
    // dropped).
    void hideCovered(const std::vector<Quad>& in, std::vector<Quad>& out, std::vector<Span>& spans, const Size& target,
                     const std::vector<uint8_t>* quadCovers = nullptr, const std::vector<Quad>* coreCovers = nullptr);
    // Marks in quadCovers: the quad itself covers, or (kCoreCovers) only the
    // part of it held at the same index in coreCovers (see partOver).
    static constexpr uint8_t kCovers = 1, kCoreCovers = 2;

    // The part of q whose texture coordinates lie in [u0, u1] x [v0, v1]: a
    // blended quad at full opacity overwrites what lies under the part where
    // it samples only opaque texels. q must be a parallelogram whose corners'
    // coordinates span an upright rectangle (a sprite's single quad); false
    // for other quads and when the part is empty or smaller than minArea.
    static bool partOver(const Quad& q, float u0, float u1, float v0, float v1, float minArea, Quad& out);

    // --- the parts, for tests -------------------------------------------------
    // bounds: where pixels can be drawn (null: anywhere).
    explicit Occlusion(const Rect* bounds = nullptr)
        : _bounded(bounds != nullptr), _bounds(bounds ? *bounds : Rect()) {
        _covers.reserve(kMaxCovers);
    }
    // A command that may change state: earlier quads can no longer be hidden
    // by later ones.
    void reset() { _covers.clear(); }
    // Appends what of q still shows under the covers so far: q itself, parts
    // of it, or nothing. unblended: q replaces what it covers (then covers
    // that do not cut may still cut it).
    void visibleParts(const Quad& q, std::vector<Quad>& out, bool unblended = false) const;
    // q overwrites its pixels after everything asked about from now on. A
    // slightly turned rectangle covers upright boxes that fit inside it: a
    // few bands across its long sides, or the one centred box where that is
    // larger.
    // cuts: blended quads partly under it are cut to what shows (else only
    // unblended ones are, and blended ones go only when wholly under it).
    void addCover(const Quad& q, bool cuts = true);

    // Covers kept at once (the largest), and parts a quad may be cut into.
    static constexpr size_t kMaxCovers = 96;
    static constexpr size_t kMaxParts = 160;
    // Quads smaller than this (in the target's units squared) are only ever
    // dropped whole: cutting them would cost more vertices than it saves.
    static constexpr float kMinCutArea = 256;
    // Bands a turned cover may become, and about how much width (target
    // units) each may lose along a slanted side.
    static constexpr size_t kMaxBands = 8;
    static constexpr float kBandSlack = 2;

    struct Box {
        float x0, y0, x1, y1;
        bool cuts = true;
    };
    // The quad's bounding box.
    static Box boundsOf(const Quad& q);
    // Clips b to lim; false when nothing of it is left.
    static bool clip(Box& b, const Box& lim);
    // The corners are exactly those of an upright rectangle (in either of the
    // two orientations a quarter turn gives).
    static bool isAxisAligned(const Quad& q);

private:
    void addBox(Box b, bool cuts);

    bool _bounded;
    Rect _bounds;
    std::vector<Box> _covers;
};

}  // namespace pb
