/*
 * Compares a frame's quads with the previous frame's and turns the differences into the rectangles
 * that need drawing. For the first pass, quads are hashed into a list, firstPass() diffs that list
 * against the kept one, and the region returned also takes in the damage of the frames the surface
 * missed. Later passes only leave a footprint, which matters when a following frame starts from
 * this one's surface. The tracker expects beginFrame(), then the queued and drawn lists,
 * firstPass(), the later passes and endFrame(), which moves the current lists into the previous
 * ones.
 */
#include "engine/renderer/Damage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace pb {

// Counting starts at 1, so 0 stays free for content that has no version. Relaxed order is enough
// because callers need distinct numbers, not ordering of other memory.
uint64_t nextContentVersion() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

PixelRect PixelRect::united(const PixelRect& o) const {
    // An empty rectangle must not take part in the min and max: a default one sits at 0,0 and
    // would stretch the union to the corner.
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

PixelRect PixelRect::clipped(const PixelRect& o) const {
    PixelRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    // Disjoint inputs give inverted edges, so the result is normalised to the all-zero rectangle.
    if (r.empty()) return {};
    return r;
}

// --- region ----------------------------------------------------------------

namespace {
int64_t overlap(const PixelRect& a, const PixelRect& b) { return a.clipped(b).area(); }

// What a rectangle covers that another does not, as up to four rectangles.
void subtract(const PixelRect& r, const PixelRect& cut, std::vector<PixelRect>& out) {
    if (!r.intersects(cut)) {
        out.push_back(r);
        return;
    }
    // The bands below and above the cut take r's full width and shrink mid, so the side pieces
    // cover only the rows left. Cutting 4..6 square out of 0..10 square gives 40 + 40 + 8 + 8 = 96
    // pixels, which is 100 - 4, with no corner counted twice.
    PixelRect mid = r;
    if (cut.y0 > r.y0) out.push_back({r.x0, r.y0, r.x1, cut.y0}), mid.y0 = cut.y0;
    if (cut.y1 < r.y1) out.push_back({r.x0, cut.y1, r.x1, r.y1}), mid.y1 = cut.y1;
    if (cut.x0 > r.x0) out.push_back({r.x0, mid.y0, cut.x0, mid.y1});
    if (cut.x1 < r.x1) out.push_back({cut.x1, mid.y0, r.x1, mid.y1});
}
}  // namespace

void DamageRegion::add(const PixelRect& box) {
    if (_whole || box.empty()) return;
    for (const PixelRect& r : _rects)
        if (r.contains(box)) return;
    // With the test above, this keeps any stored rectangle from containing another.
    _rects.erase(std::remove_if(_rects.begin(), _rects.end(), [&](const PixelRect& r) { return box.contains(r); }),
                 _rects.end());
    _rects.push_back(box);
    if (_rects.size() <= kMaxRects) return;
    // The two whose union covers the least that neither covered.
    size_t bi = 0, bj = 1;
    int64_t best = INT64_MAX;
    for (size_t i = 0; i < _rects.size(); ++i)
        for (size_t j = i + 1; j < _rects.size(); ++j) {
            const PixelRect& a = _rects[i];
            const PixelRect& b = _rects[j];
            // The pixels the union covers that neither rectangle did. Two 10 x 10 boxes at x = 0
            // and x = 20 have a 30 x 10 union, so merging them costs 300 - 200 = 100.
            const int64_t grow = a.united(b).area() - a.area() - b.area() + overlap(a, b);
            if (grow < best) {
                best = grow;
                bi = i;
                bj = j;
            }
        }
    const PixelRect u = _rects[bi].united(_rects[bj]);
    // bj is above bi, so it goes first; erasing bi first would shift it.
    _rects.erase(_rects.begin() + static_cast<std::ptrdiff_t>(bj));
    _rects.erase(_rects.begin() + static_cast<std::ptrdiff_t>(bi));
    // Goes through add() again because the union may now contain other rectangles. Two were
    // removed, so the count cannot exceed the limit a second time.
    add(u);
}

void DamageRegion::finish() {
    if (_whole || _rects.size() < 2) return;
    // Overlaps cut away, so no pixel is drawn twice, unless that makes many
    // more rectangles (each one draws the pass again).
    std::vector<PixelRect> out, pieces, next;
    // The rectangles in out never overlap: a new one is cut by those already there before its
    // remains join them.
    for (const PixelRect& r : _rects) {
        pieces.assign(1, r);
        for (const PixelRect& done : out) {
            next.clear();
            for (const PixelRect& p : pieces) subtract(p, done, next);
            pieces.swap(next);
        }
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    if (out.size() <= 2 * kMaxRects) _rects.swap(out);
}

void DamageRegion::add(const DamageRegion& o) {
    if (o._whole) setWhole();
    for (const PixelRect& r : o._rects) add(r);
}

int64_t DamageRegion::area(const PixelRect& frame) const {
    if (_whole) return frame.area();
    int64_t a = 0;
    for (const PixelRect& r : _rects) a += r.clipped(frame).area();
    // Overlaps are counted more than once, so the sum can exceed the frame and is capped.
    return std::min(a, frame.area());
}

void DamageRegion::wholeAbove(const PixelRect& frame, double share) {
    if (!_whole && static_cast<double>(area(frame)) > share * static_cast<double>(frame.area())) setWhole();
}

bool DamageRegion::intersects(const PixelRect& r) const {
    if (_whole) return !r.empty();
    for (const PixelRect& d : _rects)
        if (d.intersects(r)) return true;
    return false;
}

// --- lists -----------------------------------------------------------------

namespace {
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
}
}  // namespace

void DamageList::clear() {
    _elements.clear();
    _quads.clear();
    _opaque = false;
    _byHash.clear();
    _indexed = false;
}

void DamageList::swap(DamageList& o) {
    _elements.swap(o._elements);
    _quads.swap(o._quads);
    std::swap(_opaque, o._opaque);
    _byHash.swap(o._byHash);
    std::swap(_indexed, o._indexed);
}

void DamageList::add(const Quad& q, uint64_t tex, uint64_t state, uint64_t program, const BlendFunc& blend,
                     const PixelRect& box) {
    static_assert(sizeof(Quad) % sizeof(uint64_t) == 0, "a quad hashes as whole words");
    uint64_t words[sizeof(Quad) / sizeof(uint64_t)];
    std::memcpy(words, &q, sizeof words);
    // Chained mixing makes the hash depend on the position of each value, so swapping two versions
    // gives another key.
    uint64_t h = mix(mix(mix(tex, state), program), (static_cast<uint64_t>(blend.src) << 32) | blend.dst);
    for (uint64_t w : words) h = mix(h, w);
    _elements.push_back(Element{h, tex, state, program, blend, box});
    _quads.push_back(q);
    _indexed = false;
}

// The hash is only a quick reject; equality is decided on the full key and the quad's bytes.
// Bytewise comparison treats 0.0 and -0.0 as different, which costs a redraw but never hides a
// change.
bool DamageList::same(size_t i, const DamageList& o, size_t j) const {
    const Element& a = _elements[i];
    const Element& b = o._elements[j];
    return a.hash == b.hash && a.tex == b.tex && a.state == b.state && a.program == b.program && a.blend == b.blend &&
           std::memcmp(&_quads[i], &o._quads[j], sizeof(Quad)) == 0;
}

// Sorting pairs puts equal hashes in rising index order, which diff() relies on to find the
// earliest usable match. This writes mutable members, so diffing against a const list is not a
// read-only operation.
void DamageList::index() const {
    if (_indexed) return;
    _byHash.resize(_elements.size());
    for (size_t i = 0; i < _elements.size(); ++i) _byHash[i] = {_elements[i].hash, static_cast<uint32_t>(i)};
    std::sort(_byHash.begin(), _byHash.end());
    _indexed = true;
}

void DamageList::addFootprint(DamageRegion& into) const {
    for (const Element& e : _elements) into.add(e.box);
}

void DamageList::diff(const DamageList& prev, const DamageList& cur, DamageRegion& out, std::vector<char>* changed) {
    // Set before the early return, so when either list is opaque all elements are reported as
    // changed.
    if (changed) changed->assign(cur._elements.size(), 1);
    if (prev._opaque || cur._opaque) {
        out.setWhole();
        return;
    }
    prev.index();
    std::vector<char> matched(prev._elements.size(), 0);
    // The previous index a match must exceed (+1, so 0 means none yet).
    uint32_t after = 0;
    for (size_t i = 0; i < cur._elements.size(); ++i) {
        const uint64_t h = cur._elements[i].hash;
        // Finds the first element with this hash at or after the last match. With previous A, B, C
        // and current B, A, C, B matches index 1 and after becomes 2; A then finds nothing, and C
        // matches index 2. A's old and new boxes become the damage.
        auto it = std::lower_bound(prev._byHash.begin(), prev._byHash.end(), std::make_pair(h, after));
        bool found = false;
        for (; it != prev._byHash.end() && it->first == h; ++it) {
            if (!prev.same(it->second, cur, i)) continue;  // a hash collision
            matched[it->second] = 1;
            after = it->second + 1;
            found = true;
            if (changed) (*changed)[i] = 0;
            break;
        }
        if (!found) out.add(cur._elements[i].box);
    }
    for (size_t j = 0; j < prev._elements.size(); ++j)
        if (!matched[j]) out.add(prev._elements[j].box);
}

// --- frames ----------------------------------------------------------------

bool DamageTracker::PassState::operator==(const PassState& o) const {
    return viewport.origin.x == o.viewport.origin.x && viewport.origin.y == o.viewport.origin.y &&
           viewport.size.width == o.viewport.size.width && viewport.size.height == o.viewport.size.height &&
           size.width == o.size.width && size.height == o.size.height &&
           std::memcmp(clear, o.clear, sizeof clear) == 0 && std::memcmp(mask, o.mask, sizeof mask) == 0 &&
           hideCovered == o.hideCovered && context == o.context;
}

void DamageTracker::beginFrame(int bufferAge, int frameWidth, int frameHeight, bool enabled, size_t keep) {
    _inFrame = true;
    _firstDone = false;
    _enabled = enabled;
    _age = bufferAge;
    _keep = std::max<size_t>(1, keep);
    _frame = PixelRect{0, 0, std::max(0, frameWidth), std::max(0, frameHeight)};
    _cur.clear();
    _diff.clear();
    _later.clear();
    _draw.clear();
    // A frame that cannot be tracked would leave a gap in the history, so the next tracked frame
    // must start afresh.
    if (!tracking()) forget();
}

void DamageTracker::forget() {
    _havePrev = false;
    _history.clear();
    _prev.clear();
}

const std::vector<char>* DamageTracker::queuedChanges() {
    if (_age <= 0 || !_haveQueued || _prevQueued.isOpaque() || _queued.isOpaque()) return nullptr;
    _unused.clear();
    DamageList::diff(_prevQueued, _queued, _unused, &_changed);
    _unused.wholeAbove(_frame, kWholeShare);
    if (_unused.isWhole()) return nullptr;
    return &_changed;
}

const DamageRegion& DamageTracker::firstPass(const PassState& s) {
    _firstDone = true;
    _state = s;
    _diff.clear();
    _draw.clear();
    // The history must reach back to the frame the surface holds. Older state changes need no test
    // here: such a frame stored a whole diff, which the loop below adds.
    const bool comparable = tracking() && _havePrev && static_cast<size_t>(_age) <= _history.size() &&
                            s == _prevState && _frame == _prevFrame;
    if (!comparable) {
        _diff.setWhole();
        _draw.setWhole();
        return _draw;
    }
    DamageList::diff(_prev, _cur, _diff);
    _draw.add(_diff);
    // The surface holds the frame drawn _age frames ago: what changed since,
    // and where that frame's later passes drew over its first.
    for (int i = 0; i + 1 < _age; ++i) _draw.add(_history[static_cast<size_t>(i)].diff);
    // At age 3 the region is this frame's diff, history 0 and 1's diffs, and history 2's later
    // footprint. At age 1 the loop adds nothing and only history 0's footprint is used.
    _draw.add(_history[static_cast<size_t>(_age - 1)].later);
    _draw.finish();
    _draw.wholeAbove(_frame, kWholeShare);
    return _draw;
}

void DamageTracker::laterPass() {
    if (_laterList.isOpaque()) _later.setWhole();
    else _laterList.addFootprint(_later);
    _laterList.clear();
}

void DamageTracker::endFrame() {
    _inFrame = false;
    // The queued list is kept whatever happens to the rest: culling depends
    // only on the last frame drawn.
    _haveQueued = _firstDone;
    if (_firstDone) _prevQueued.swap(_queued);
    _queued.clear();
    if (!tracking() || !_firstDone) {
        // Nothing to compare the next frame with.
        forget();
        return;
    }
    // Stores the change against the previous frame alone, not the region drawn, so older damage is
    // not carried on from frame to frame.
    _history.push_front(Kept{_diff, _later});
    while (_history.size() > _keep) _history.pop_back();
    _prev.swap(_cur);
    _cur.clear();
    _prevState = _state;
    _prevFrame = _frame;
    _havePrev = true;
}

// All four corners are searched because a turned or mirrored quad can have its extremes at any of
// them. With a scale of 2 and the origin at 0, x from 10 to 20 becomes 20 to 40, then 19 to 41
// with the margin.
PixelRect quadPixelBox(const Quad& q, const Rect& viewport, const Size& targetSize, const PixelRect& frame) {
    if (targetSize.width <= 0 || targetSize.height <= 0) return frame;
    // Not finite: anything may be drawn anywhere.
    for (const V2F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br})
        if (!std::isfinite(v->x) || !std::isfinite(v->y)) return frame;
    const float sx = viewport.size.width / targetSize.width, sy = viewport.size.height / targetSize.height;
    float minX = std::min(std::min(q.tl.x, q.bl.x), std::min(q.tr.x, q.br.x));
    float maxX = std::max(std::max(q.tl.x, q.bl.x), std::max(q.tr.x, q.br.x));
    float minY = std::min(std::min(q.tl.y, q.bl.y), std::min(q.tr.y, q.br.y));
    float maxY = std::max(std::max(q.tl.y, q.bl.y), std::max(q.tr.y, q.br.y));
    // Clamped before the cast, since converting a double outside int's range is undefined; the
    // limit also leaves room for later width subtraction.
    auto toInt = [](double v) { return static_cast<int>(std::max(-1e9, std::min(v, 1e9))); };
    PixelRect r{toInt(std::floor(viewport.origin.x + static_cast<double>(minX) * sx) - 1),
                toInt(std::floor(viewport.origin.y + static_cast<double>(minY) * sy) - 1),
                toInt(std::ceil(viewport.origin.x + static_cast<double>(maxX) * sx) + 1),
                toInt(std::ceil(viewport.origin.y + static_cast<double>(maxY) * sy) + 1)};
    return r.clipped(frame);
}

}  // namespace pb
