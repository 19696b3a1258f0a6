#include "host/desktop/RandomPlay.h"

#include <algorithm>
#include <vector>

namespace tt::host {

namespace {
constexpr float kWidth = 960, kHeight = 640;
constexpr int kMaxPauseFrames = 18;  // up to 0.6 s between gestures
}  // namespace

RandomPlay::RandomPlay(ScriptHost& host, std::uint32_t seed, double seconds)
    : _host(host), _rng(seed), _seconds(seconds) {}

// mt19937's output is fixed by the standard; the library's distributions are
// not, so the draws are made here to keep a seed's input the same everywhere.
float RandomPlay::uniform(float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(_rng() / 4294967296.0);
}

int RandomPlay::below(int n) { return n <= 0 ? 0 : static_cast<int>(_rng() % static_cast<std::uint32_t>(n)); }

DesignPoint RandomPlay::anyPoint() { return {uniform(0, kWidth), uniform(0, kHeight)}; }

bool RandomPlay::allowed(const SceneView& view, DesignPoint p) const {
    for (const Box& b : view.keepOut)
        if (b.contains(p, kKeepOutMargin)) return false;
    return true;
}

// A point on a random shown node (near its centre), or anywhere.
bool RandomPlay::pick(const SceneView& view, DesignPoint& p, std::string& name, bool anywhere) {
    for (int tries = 0; tries < 8; ++tries) {
        if (anywhere || view.nodes.empty()) {
            p = anyPoint();
            name.clear();
        } else {
            // Each group as likely as another: the dozen parts of one
            // character weigh as much as a shelf of things to pick.
            int groups = 0;
            for (const ShownNode& n : view.nodes) groups = std::max(groups, n.group + 1);
            const int g = below(groups);
            std::vector<const ShownNode*> members;
            for (const ShownNode& n : view.nodes)
                if (n.group == g) members.push_back(&n);
            const ShownNode& n = *members[below(static_cast<int>(members.size()))];
            p = {n.centre.x + uniform(-0.4f, 0.4f) * n.halfWidth, n.centre.y + uniform(-0.4f, 0.4f) * n.halfHeight};
            name = n.name;
        }
        if (p.x >= 0 && p.x <= kWidth && p.y >= 0 && p.y <= kHeight && allowed(view, p)) return true;
    }
    return false;
}

void RandomPlay::pause(int maxFrames) {
    for (int i = below(maxFrames + 1); i > 0; --i) _queue.push_back({Event::Kind::Idle, {}});
}

// Chooses the next gesture and queues its events, one a frame.
void RandomPlay::plan(const SceneView& view) {
    using K = Event::Kind;
    DesignPoint a, b;
    std::string node, other;
    const int roll = below(100);
    if (roll < 8 && view.hint && !view.covered && allowed(view, view.hintPoint)) {
        // A tap where the hint hand points (not through a panel over it),
        // then one on the hand itself: some steps put the hand on the target.
        // Unanswered, a child tries once more a moment later (a step may be
        // busy finishing the one before).
        a = view.hintPoint;
        b = view.hintCentre;
        _host.noteInput("hint-tap", a, b, "");
        for (int round = 0; round < 2; ++round) {
            if (round) {
                for (int i = 0; i < 24; ++i) _queue.push_back({K::Idle, {}});
            }
            _queue.push_back({K::Down, a});
            _queue.push_back({K::Up, a});
            pause(4);
            if (allowed(view, b)) {
                _queue.push_back({K::Down, b});
                _queue.push_back({K::Up, b});
            }
        }
    } else if (roll < 40) {
        if (!pick(view, a, node, roll >= 32)) return pause(2);
        _host.noteInput("tap", a, a, node);
        _queue.push_back({K::Down, a});
        _queue.push_back({K::Up, a});
    } else if (roll < 52) {
        // Two taps, quick or a little apart, on the same thing.
        if (!pick(view, a, node, false)) return pause(2);
        _host.noteInput("double-tap", a, a, node);
        _queue.push_back({K::Down, a});
        _queue.push_back({K::Up, a});
        pause(6);
        _queue.push_back({K::Down, a});
        _queue.push_back({K::Up, a});
    } else if (roll < 80) {
        if (!pick(view, a, node, false) || !pick(view, b, other, roll >= 74)) return pause(2);
        _host.noteInput("drag", a, b, node);
        const int n = 3 + below(34);
        _queue.push_back({K::Down, a});
        DesignPoint last = a;
        for (int i = 1; i <= n; ++i) {
            const float f = static_cast<float>(i) / n;
            DesignPoint m{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
            if (!allowed(view, m)) break;  // lift before a control that ends the visit
            _queue.push_back({K::Move, m});
            last = m;
        }
        _queue.push_back({K::Up, last});
    } else if (roll < 90) {
        // Brought over from one node to another, then back and forth around it.
        if (!pick(view, a, node, false) || !pick(view, b, other, false)) return pause(2);
        _host.noteInput("rub", a, b, node);
        _queue.push_back({K::Down, a});
        for (int i = 1; i <= ScriptPlayer::kRubApproachFrames; ++i) {
            const float f = static_cast<float>(i) / ScriptPlayer::kRubApproachFrames;
            _queue.push_back({K::Move, {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}});
        }
        static const float wave[8] = {0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f, 0.0f};
        const int strokes = 16 + below(100);
        for (int i = 0; i < strokes; ++i) {
            const float w = wave[i % 8] * ScriptPlayer::kRubAmplitude;
            DesignPoint m{b.x + w, b.y + 0.25f * w};
            if (allowed(view, m)) _queue.push_back({K::Move, m});
        }
        _queue.push_back({K::Up, b});
    } else if (roll < 93) {
        _host.noteInput("back", {}, {}, "");
        _queue.push_back({K::Back, {}});
        _queue.push_back({K::Idle, {}});  // the key comes up in the next frame
    } else {
        // Anywhere, held a moment.
        a = anyPoint();
        if (!allowed(view, a)) return pause(2);
        _host.noteInput("press", a, a, "");
        _queue.push_back({K::Down, a});
        pause(12);
        _queue.push_back({K::Up, a});
    }
    pause(kMaxPauseFrames);
}

bool RandomPlay::step(double now) {
    if (_end < 0) _end = now + _seconds;
    if (_queue.empty()) {
        if (now >= _end - 1e-9) return false;
        plan(_host.view());
        if (_queue.empty()) return true;
    }
    const Event e = _queue.front();
    _queue.pop_front();
    switch (e.kind) {
    case Event::Kind::Down:
        // Controls move (a panel slides in): look again as the finger lands.
        if (!allowed(_host.view(), e.p)) {
            while (!_queue.empty() && _queue.front().kind != Event::Kind::Down) _queue.pop_front();
            break;
        }
        _host.touch(ScriptHost::Phase::Down, e.p);
        break;
    case Event::Kind::Move:
        _host.touch(ScriptHost::Phase::Move, e.p);
        break;
    case Event::Kind::Up:
        _host.touch(ScriptHost::Phase::Up, e.p);
        break;
    case Event::Kind::Back:
        _host.keyBack();
        break;
    case Event::Kind::Idle:
        break;
    }
    // Past the end only the running gesture finishes; its pause is dropped.
    if (now >= _end - 1e-9) {
        while (!_queue.empty() && _queue.front().kind == Event::Kind::Idle) _queue.pop_front();
        if (_queue.empty()) return false;
    }
    return true;
}

}  // namespace tt::host
