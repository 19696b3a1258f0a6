/*
 * Plays the key frames of a decoded layout onto the nodes below a target. The constructor works
 * out which keys of each track fall inside each animation; play() and the jumps then pick a range,
 * look up nodes and write the pose at once, and step() advances the frame and writes again. _anim
 * selects how poses are written: one animation's keys with easing, or, at -1, all tracks with each
 * key held until the next. A pose asked for before there is a target is remembered and written by
 * startWithTarget().
 */
#include "engine/layout/Timeline.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/platform/trace/Trace.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace pb {
namespace {

// Frames are counted in doubles; a fixed 1/30 s step adds 2.0000001 frames, so
// comparisons allow a little slack.
constexpr double kFrameEpsilon = 1e-3;

// A single slot shared by all timelines: setting an observer replaces the one before. Only play()
// calls it, not the frame jumps.
Timeline::PlayObserver g_playObserver = nullptr;

// Overshooting eases can leave the byte range, so the value is clamped before the cast: 268
// becomes 255, where a bare cast would wrap to 12.
uint8_t toByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f))); }

// Empty parts are dropped, so "a//b/" gives a and b. An empty path gives no parts, which bind()
// resolves to the root node itself.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size() && !path.empty()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

}  // namespace

void Timeline::setPlayObserver(PlayObserver fn) { g_playObserver = fn; }

Timeline* Timeline::create(std::shared_ptr<const layout::LayoutFile> file) {
    if (!file) return nullptr;
    auto* t = new Timeline(std::move(file));
    t->autorelease();
    return t;
}

Timeline::Timeline(std::shared_ptr<const layout::LayoutFile> file) : _file(std::move(file)) {
    const auto& keys = _file->keys;
    _segments.resize(_file->animations.size());
    for (size_t a = 0; a < _file->animations.size(); ++a) {
        const auto& anim = _file->animations[a];
        for (uint32_t t = 0; t < _file->tracks.size(); ++t) {
            const auto& tr = _file->tracks[t];
            auto first = keys.begin() + tr.firstKey, last = first + tr.keyCount;
            // Both ends of an animation are inclusive, and the searches need each track's keys
            // sorted by frame. With keys at 0, 10, 20, 30 and an animation from 10 to 20, lo is
            // the key at 10 and hi the key at 30, so the segment has two keys. A track with no key
            // in the range gets no segment, so playing that animation leaves its property alone.
            auto lo = std::lower_bound(first, last, anim.start,
                                       [](const layout::KeyRecord& k, uint32_t f) { return k.frame < f; });
            auto hi = std::upper_bound(lo, last, anim.end,
                                       [](uint32_t f, const layout::KeyRecord& k) { return f < k.frame; });
            if (hi > lo) _segments[a].push_back({t, uint32_t(lo - keys.begin()), uint32_t(hi - lo)});
        }
    }
    _bindings.resize(_file->tracks.size());
    for (size_t t = 0; t < _file->tracks.size(); ++t) _bindings[t].path = splitPath(_file->str(_file->tracks[t].path));
    // Until something is played the range is the whole timeline: a duration of 120 ends at frame
    // 119.
    _rangeEnd = _file->duration > 0 ? int(_file->duration) - 1 : 0;
}

Timeline::~Timeline() = default;

// Shares the decoded file but starts afresh: position, range, callbacks and node are not carried
// over.
Timeline* Timeline::clone() const { return create(_file); }

int Timeline::findAnimation(const std::string& name) const {
    for (size_t i = 0; i < _file->animations.size(); ++i)
        if (_file->str(_file->animations[i].name) == name) return int(i);
    return -1;
}

// The first match in file order wins, so a frame shared by two animations belongs to the earlier
// record.
int Timeline::animationAt(int frame) const {
    for (size_t i = 0; i < _file->animations.size(); ++i) {
        const auto& a = _file->animations[i];
        if (frame >= int(a.start) && frame <= int(a.end)) return int(i);
    }
    return -1;
}

AnimationInfo Timeline::getAnimationInfo(const std::string& name) const {
    int i = findAnimation(name);
    if (i < 0) {
        logWarning("timeline %s: no animation \"%s\"", _file->fileName.c_str(), name.c_str());
        return {};
    }
    const auto& a = _file->animations[i];
    return {name, int(a.start), int(a.end)};
}

std::vector<std::string> Timeline::getAnimationNames() const {
    std::vector<std::string> out;
    for (const auto& a : _file->animations) out.emplace_back(_file->str(a.name));
    return out;
}

// The slack keeps rounding from showing the frame before: 9.9999 reads as 10.
int Timeline::getCurrentFrame() const { return int(std::floor(_frame + kFrameEpsilon)); }

void Timeline::setRange(int anim, int start, int end, bool loop) {
    _anim = anim;
    _rangeStart = start;
    _rangeEnd = std::max(start, end);
    _loop = loop;
}

void Timeline::play(const std::string& name, bool loop) {
    int i = findAnimation(name);
    if (i < 0) {
        logWarning("timeline %s: no animation \"%s\"", _file->fileName.c_str(), name.c_str());
        return;
    }
    const auto& a = _file->animations[i];
    setRange(i, int(a.start), int(a.end), loop);
    _frame = a.start;
    _playing = true;
    _currentName = name;
    // Retries tracks whose node was missing earlier, since children may have been added since. It
    // has to run before apply(), which writes only through the bindings.
    bind(true);
    apply(_frame);
    if (Trace::enabled()) {
        Node* root = _root.get();
        Trace::event("animation").str("file", _file->fileName).str("node", root ? root->getName() : "")
            .str("name", name).boolean("loop", loop).emit();
    }
    // Called after range, frame and name are set, so an observer can query the timeline it is
    // given.
    if (g_playObserver) g_playObserver(*this, name, loop);
}

void Timeline::gotoFrameAndPause(int frame) { jumpTo(frame, false, false); }

void Timeline::gotoFrameAndPlay(int frame) { jumpTo(frame, false, true); }

void Timeline::gotoFrameAndPlay(int frame, bool loop) { jumpTo(frame, loop, true); }

void Timeline::jumpTo(int frame, bool loop, bool play) {
    const int last = _file->duration > 0 ? int(_file->duration) - 1 : 0;
    frame = std::clamp(frame, 0, last);
    int a = animationAt(frame);
    // Inside an animation the jump takes on its range and eases between its keys. Between
    // animations it uses the whole timeline and held keys.
    if (a >= 0)
        setRange(a, int(_file->animations[a].start), int(_file->animations[a].end), loop);
    else
        setRange(-1, 0, last, loop);
    _frame = frame;
    _playing = play;
    _currentName.clear();
    bind(true);
    apply(_frame);
    if (Trace::enabled()) {
        Node* root = _root.get();
        Trace::event("frame").str("file", _file->fileName).str("node", root ? root->getName() : "")
            .integer("frame", frame).boolean("paused", !play).emit();
    }
}

void Timeline::gotoFrameAndPlay(int start, int end, int frame, bool loop) {
    const int last = _file->duration > 0 ? int(_file->duration) - 1 : 0;
    // Each clamp relies on the one before, which leaves 0 <= start <= frame <= end <= last for any
    // input.
    start = std::clamp(start, 0, last);
    end = std::clamp(end, start, last);
    frame = std::clamp(frame, start, end);
    int a = animationAt(start);
    // A range running past the animation that holds its start cannot use that animation's keys
    // alone. With an animation from 10 to 20, playing 12 to 18 keeps it, while 15 to 25 falls back
    // to all tracks, held.
    if (a >= 0 && end > int(_file->animations[a].end)) a = -1;
    setRange(a, start, end, loop);
    _frame = frame;
    _playing = true;
    _currentName.clear();
    bind(true);
    apply(_frame);
}

void Timeline::pause() { _playing = false; }

void Timeline::resume() {
    // A range that ran to its end without looping stays stopped; only a loop or remaining frames
    // let it go on.
    if (_loop || _frame + kFrameEpsilon < _rangeEnd) _playing = true;
}

void Timeline::stop() {
    _playing = false;
    // Clears the action's target so the timeline can be run again after its
    // node's actions were stopped; writes go through _root, which stays.
    Action::stop();
}

void Timeline::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    Node* old = _root.get();
    _root = WeakPtr<Node>(target);
    // On a new node the old lookups and texture memory no longer apply. Running again on the same
    // node keeps the bindings already found.
    if (old != target) {
        for (auto& b : _bindings) {
            b.node.reset();
            b.tried = false;
            b.lastText = -1;
            b.lastTexture = nullptr;
        }
    }
    bind(false);
    // Must follow bind(), or the remembered pose would find no nodes to write to.
    if (_pendingApply) {
        _pendingApply = false;
        apply(_frame);
    }
}

void Timeline::bind(bool retryMissing) {
    Node* root = _root.get();
    if (!root) return;
    for (auto& b : _bindings) {
        // With retryMissing false only tracks not yet tried are looked up, so absent nodes are not
        // searched for again. With true, tracks whose node was missing or has since been destroyed
        // get another search; one that still has its node is left as it is.
        if (b.tried && (!retryMissing || b.node.get())) continue;
        b.tried = true;
        Node* n = root;
        for (const auto& part : b.path) {
            n = n->getChildByName(part);
            if (!n) break;
        }
        b.node = WeakPtr<Node>(n);
    }
}

void Timeline::step(float dt) {
    if (!_playing) return;
    const int before = getCurrentFrame();
    _frame += double(dt) * _file->fps;
    bool lap = false;
    // A loop's length is end minus start, so its last and first frames are the same moment: in a
    // range of 10 to 20, frame 20.5 becomes 10.5. A long step may take off several lengths, yet
    // lap is set once, so the last-frame callback runs once per step.
    if (_frame + kFrameEpsilon >= _rangeEnd) {
        lap = true;
        const double len = _rangeEnd - _rangeStart;
        if (_loop && len > 0) {
            while (_frame + kFrameEpsilon >= _rangeEnd) _frame -= len;
            // The slack can wrap slightly early: 19.9995 less 10 is 9.9995, which is lifted back
            // to 10.
            if (_frame < _rangeStart) _frame = _rangeStart;
        } else {
            // Also reached by a looping range of one frame, whose zero length would keep the
            // wrapping loop from ending.
            _frame = _rangeEnd;
            _playing = false;
        }
    }
    apply(_frame);
    // Reports the frame landed on, after its pose is written: a step from 3 to 6 makes one call,
    // with 6.
    if (_frameFn && getCurrentFrame() != before) _frameFn(getCurrentFrame());
    // Last: the callback may play something else.
    if (lap && _lastFrameFn) {
        // A copy is called because the callback may set or clear _lastFrameFn, which would destroy
        // the function while it runs.
        auto fn = _lastFrameFn;
        fn();
    }
}

void Timeline::apply(double frame) {
    if (!_root.get()) {
        _pendingApply = true;
        return;
    }
    if (_anim >= 0) {
        for (const auto& s : _segments[_anim]) writeTrack(s.track, s.firstKey, s.keyCount, frame, false);
    } else {
        for (uint32_t t = 0; t < _file->tracks.size(); ++t) {
            const auto& tr = _file->tracks[t];
            writeTrack(t, tr.firstKey, tr.keyCount, frame, true);
        }
    }
}

void Timeline::writeTrack(uint32_t track, uint32_t firstKey, uint32_t keyCount, double frame, bool hold) {
    Binding& b = _bindings[track];
    Node* n = b.node.get();
    if (!n) return;
    const auto& keys = _file->keys;
    const layout::KeyRecord* first = &keys[firstKey];
    const layout::KeyRecord* last = first + keyCount;
    // First key after `frame`; the one before it is the key in force.
    const layout::KeyRecord* next = std::upper_bound(
        first, last, frame + kFrameEpsilon, [](double f, const layout::KeyRecord& k) { return f < double(k.frame); });
    // Before the first key, that key already applies. With keys at 10 and 20, frames 5 and 15 both
    // use the key at 10, and frame 25 uses the key at 20 with next equal to last.
    const layout::KeyRecord* cur = next == first ? first : next - 1;
    const layout::Property prop = _file->tracks[track].property;

    float v[3] = {cur->v[0], cur->v[1], cur->v[2]};
    const bool interpolates = prop != layout::Property::Visible && prop != layout::Property::Texture &&
                              prop != layout::Property::ZOrder;
    // Blending needs a key on both sides within the given slice, so an animation never blends
    // towards a key outside its range.
    if (!hold && interpolates && next != first && next != last && cur->ease != layout::Ease::Step) {
        double span = double(next->frame) - double(cur->frame);
        // next lies beyond frame plus the slack and cur does not, so span is above zero. The clamp
        // handles a frame just short of cur, such as 9.9995 for a key at 10. Values of 100 and 200
        // with an eased progress of 0.5 give 150.
        float t = float(std::clamp((frame - cur->frame) / span, 0.0, 1.0));
        float e = layout::applyEase(cur->ease, t);
        for (int i = 0; i < 3; ++i) v[i] = cur->v[i] + (next->v[i] - cur->v[i]) * e;
    }

    switch (prop) {
        case layout::Property::Position: n->setPosition(v[0], v[1]); break;
        case layout::Property::Scale: n->setScaleX(v[0]); n->setScaleY(v[1]); break;
        case layout::Property::Rotation: n->setRotation(v[0]); break;
        case layout::Property::Opacity: n->setOpacity(toByte(v[0])); break;
        case layout::Property::Visible: n->setVisible(v[0] > 0.5f); break;
        case layout::Property::Color: n->setColor(Color3B(toByte(v[0]), toByte(v[1]), toByte(v[2]))); break;
        case layout::Property::ZOrder: n->setLocalZOrder(int(std::lround(v[0]))); break;
        case layout::Property::Texture: {
            auto* sprite = dynamic_cast<Sprite*>(n);
            if (!sprite) break;
            // Re-texture only when the key changes or code changed the texture.
            if (b.lastText != int(cur->text) || b.lastTexture != sprite->getTexture()) {
                sprite->setTexture(std::string(_file->str(cur->text)));
                b.lastText = int(cur->text);
                // Read back from the sprite so that the next write compares against what it really
                // holds; a different pointer then means that other code changed the texture.
                b.lastTexture = sprite->getTexture();
            }
            break;
        }
        case layout::Property::Count: break;
    }
}

}  // namespace pb
