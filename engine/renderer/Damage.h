#pragma once
// Partial redraw: where a frame's draw list differs from the last one's.
//
// Every quad of a pass is an element keyed by everything that decides its
// pixels: its vertices (position, colour, texture coordinates), the content
// version of its texture and of its program state (uniforms), and the blend
// function. The two lists are matched greedily in order, so the matched
// elements are a common subsequence in the same relative order; the damage is
// the union of the boxes (in frame-buffer pixels, with a pixel of margin for
// linear filtering) of everything left unmatched in either list. A pixel
// outside it is covered by the same elements in the same order in both
// frames, so a surface that kept the last frame needs nothing drawn there.
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/renderer/Renderer.h"

namespace pb {

// A new value on every call, process-wide: textures and program states take
// one at each change of their content, so a version never names two contents
// (not even after a GL name is deleted and reused).
uint64_t nextContentVersion();

// Frame-buffer pixels [x0, x1) x [y0, y1), bottom-left origin.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int64_t area() const { return empty() ? 0 : static_cast<int64_t>(x1 - x0) * (y1 - y0); }
    bool intersects(const PixelRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool contains(const PixelRect& o) const { return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1; }
    PixelRect united(const PixelRect& o) const;
    PixelRect clipped(const PixelRect& o) const;
    bool operator==(const PixelRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// A few rectangles, or the whole frame.
class DamageRegion {
public:
    static constexpr size_t kMaxRects = 4;
    void clear() {
        _rects.clear();
        _whole = false;
    }
    void setWhole() {
        _rects.clear();
        _whole = true;
    }
    bool isWhole() const { return _whole; }
    bool isEmpty() const { return !_whole && _rects.empty(); }
    // Adds a box; past kMaxRects the two whose union covers the least that
    // neither did merge. The rectangles may overlap until finish().
    void add(const PixelRect& r);
    void add(const DamageRegion& o);
    // Cuts the overlaps away (a few more rectangles, at most 2 x kMaxRects).
    void finish();
    const std::vector<PixelRect>& rects() const { return _rects; }
    // Pixels covered, counting overlaps twice (none after finish()).
    int64_t area(const PixelRect& frame) const;
    // Whole when the rectangles cover more than `share` of the frame.
    void wholeAbove(const PixelRect& frame, double share);
    bool intersects(const PixelRect& r) const;

private:
    std::vector<PixelRect> _rects;
    bool _whole = false;
};

// One pass's elements, with copies of their quads for the exact comparison.
class DamageList {
public:
    void clear();
    // tex, state, program: content versions, 0 for the white texture and
    // the standard program.
    void add(const Quad& q, uint64_t tex, uint64_t state, uint64_t program, const BlendFunc& blend,
             const PixelRect& box);
    size_t size() const { return _elements.size(); }
    // Something in the pass cannot be compared (a custom command, a render
    // target's pass): the pass counts as changed everywhere.
    void setOpaque() { _opaque = true; }
    bool isOpaque() const { return _opaque; }
    // Union of every element's box.
    void addFootprint(DamageRegion& into) const;
    // Adds to `out` where `cur` differs from `prev`; with `changed`, one
    // flag per element of `cur`: 1 when it has no match.
    static void diff(const DamageList& prev, const DamageList& cur, DamageRegion& out,
                     std::vector<char>* changed = nullptr);
    void swap(DamageList& o);

private:
    struct Element {
        uint64_t hash;
        uint64_t tex, state, program;
        BlendFunc blend;
        PixelRect box;
    };
    bool same(size_t i, const DamageList& o, size_t j) const;
    // (hash, index) sorted, built on first use as the previous list.
    void index() const;

    std::vector<Element> _elements;
    std::vector<Quad> _quads;
    bool _opaque = false;
    mutable std::vector<std::pair<uint64_t, uint32_t>> _byHash;
    mutable bool _indexed = false;
};

// A surface's frames: the last frame's first-pass list, and the damages of
// the last few frames, for a surface that holds a frame drawn some frames ago.
class DamageTracker {
public:
    // A damage covering more than this share of the frame draws it whole.
    static constexpr double kWholeShare = 0.85;
    // What besides the list decides the first pass's pixels.
    struct PassState {
        Rect viewport;
        Size size;
        float clear[4] = {0, 0, 0, 0};
        bool mask[4] = {true, true, true, true};
        bool hideCovered = true;
        unsigned context = 0;
        bool operator==(const PassState& o) const;
    };

    // bufferAge: frames since the surface's content was drawn (0: unknown).
    void beginFrame(int bufferAge, int frameWidth, int frameHeight, bool enabled, size_t keep);
    void endFrame();
    // The next frame is drawn whole.
    void forget();
    bool inFrame() const { return _inFrame; }
    bool firstDone() const { return _firstDone; }
    // The frame may be drawn partially; lists are built either way (below).
    bool tracking() const { return _enabled && _age > 0; }
    int age() const { return _age; }
    const PixelRect& frame() const { return _frame; }
    // The first pass as queued, before hidden-surface removal: fill
    // queuedList(), then queuedChanges() flags each element that has no
    // match in the last frame's, or returns null when covers need not be
    // held back. A cover that moves is kept from cutting what lies under it:
    // the cut parts may differ by a rounding step from the whole quad, so
    // every part it moved over would have to be drawn again. Only on a
    // surface that keeps its content (an age above 0, whether partial
    // redraw is on or not, so a frame's pixels do not depend on it), and
    // not when the frame changes almost everywhere (drawn whole anyway).
    DamageList& queuedList() { return _queued; }
    const std::vector<char>* queuedChanges();
    // The first pass as drawn: fill list(), then firstPass() says where to draw it.
    DamageList& list() { return _cur; }
    const DamageRegion& firstPass(const PassState& s);
    // A later pass: fill laterList(), then laterPass() keeps its footprint.
    DamageList& laterList() { return _laterList; }
    void laterPass();
    // This frame's change against the last one, before history is added.
    const DamageRegion& lastDiff() const { return _diff; }
    // Storage the renderer reuses frame after frame.
    std::vector<PixelRect>& scratch() { return _scratch; }
    std::vector<char>& changedOps() { return _changedOps; }

private:
    struct Kept {
        DamageRegion diff, later;
    };
    bool _inFrame = false, _firstDone = false, _enabled = false;
    int _age = 0;
    size_t _keep = 1;
    PixelRect _frame, _prevFrame;
    DamageList _prev, _cur, _laterList, _prevQueued, _queued;
    bool _haveQueued = false;
    std::vector<char> _changed, _changedOps;
    DamageRegion _unused;
    PassState _state, _prevState;
    bool _havePrev = false;
    std::deque<Kept> _history;  // [0]: the last frame
    DamageRegion _diff, _later, _draw;
    std::vector<PixelRect> _scratch;
};

// The box a quad (corners in target points) covers in frame-buffer pixels,
// rounded out with a pixel of margin, clipped to `frame`.
PixelRect quadPixelBox(const Quad& q, const Rect& viewport, const Size& targetSize, const PixelRect& frame);

}  // namespace pb
