/*
 * Drives whole scenes from a test and reports what they did from two records. SetUp starts no
 * scene, so a test runs its own first, then moves time with frame, frames or until; touches are
 * queued for the next frame. The director's hook appends each scene to entered, while other events
 * are read back from the trace file, which is parsed afresh on each query. Time comparisons carry
 * a microsecond of slack for rounding. TearDown destroys the director while the trace is still
 * open.
 */
#pragma once
// Fixture for the shell scenes and the activity frame: compiled assets, a
// fresh writable directory and store, a trace file, the null GL view on the
// fixed 1/30 s step, and a record of every scene entered (layer class, time).
#include <jansson.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include <cxxabi.h>

#include "engine/events/EventDispatcher.h"
#include "engine/platform/audio/SimpleAudio.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/platform/trace/Trace.h"
#include "engine/renderer/GLView.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transition.h"
#include "engine/events/Touch.h"
#include "game/ads/Promotion.h"
#include "game/app/StoredSettings.h"
#include "game/scenes/ActivityRegistry.h"
#include "support/TestEnv.h"

namespace tt::test {

struct TraceLine {
    double t = 0;
    std::string event;
    std::string text;  // "file" / "url" / "key" / "class" / "name" / "json"
    bool loop = false;
    std::string action;
};

// Gives the qualified name, such as pb::Layer, so tests must compare against names with their
// namespace.
inline std::string className(const void* obj, const std::type_info& ti) {
    int status = 0;
    // The buffer comes from malloc and is ours to free. On failure it is null, the mangled name is
    // used, and free does nothing.
    char* n = abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status);
    std::string s = (status == 0 && n) ? n : ti.name();
    std::free(n);
    (void)obj;
    return s;
}

struct Entered {
    double t;
    std::string cls;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        entered.clear();
        dir = freshDir();
        auto* fu = pb::FileUtils::getInstance();
        fu->setAssetRoot(assetsDir() + "/");
        fu->setSearchPaths({});
        fu->setWritablePath(dir);
        // Dropped after the writable path is set, so the next getInstance() builds a new store
        // instead of carrying over the previous test's.
        pb::KeyValueStore::destroyInstance();
        tracePath = dir + "trace.jsonl";
        ASSERT_TRUE(pb::Trace::open(tracePath));
        pb::Trace::setClock([] { return pb::Director::getInstance()->getTotalTime(); });
        auto* d = director();
        d->setFixedStep(true);
        d->setAnimationInterval(1.0 / 30);
        view = pb::GLView::createNull(frameSize());
        view->setDesignResolutionSize(960, 640, pb::ResolutionPolicy::EXACT_FIT);
        d->setOpenGLView(view);
        // Set before any scene runs, so the first one is recorded too.
        d->setSceneEnteredHook([this](pb::Scene* s) { noteScene(s); });
    }

    void TearDown() override {
        pb::Director::destroyInstance();
        pb::Trace::close();
        pb::KeyValueStore::destroyInstance();
        pb::TextureCache::getInstance()->removeAllTextures();
        activity::resetActivities();
    }

    virtual pb::Size frameSize() const { return pb::Size(960, 640); }

    static pb::Director* director() { return pb::Director::getInstance(); }
    static pb::KeyValueStore* store() { return pb::KeyValueStore::getInstance(); }

    void frame() { director()->mainLoop(1.0f / 30); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Runs frames until simulated time reaches t.
    void until(double t) {
        while (director()->getTotalTime() + 1e-6 < t) frame();
    }
    double now() const { return director()->getTotalTime(); }

    // A tap at a design point (the null view maps design points 1:1 in 960x640).
    void touch(pb::TouchPhase phase, float x, float y, int id = 1) {
        pb::Vec2 w = director()->convertToUI(pb::Vec2(x, y));
        // Nothing is delivered until a frame runs. The helpers below all use the default id, one
        // finger; call touch with another id for a second.
        director()->queueTouch(phase, id, w);
    }
    // Both phases go into the same frame. Use press and lift when the code must see the finger
    // held across frames.
    void tap(float x, float y) {
        touch(pb::TouchPhase::Began, x, y);
        touch(pb::TouchPhase::Ended, x, y);
        frame();
    }
    // A finger that goes down, moves in `steps` frames, and lifts, a frame each.
    void press(pb::Vec2 p) {
        touch(pb::TouchPhase::Began, p.x, p.y);
        frame();
    }
    void moveTo(pb::Vec2 from, pb::Vec2 to, int steps = 6) {
        // Starts at 1 because press has already reported the start point, and ends exactly on the
        // target. From x = 0 to 60 in 6 steps it reports 10, 20 and so on up to 60. The float cast
        // matters: integer division would give 0 until the last step. With 0 steps nothing is
        // sent.
        for (int i = 1; i <= steps; ++i) {
            pb::Vec2 p = from + (to - from) * (float(i) / steps);
            touch(pb::TouchPhase::Moved, p.x, p.y);
            frame();
        }
    }
    void lift(pb::Vec2 at) {
        touch(pb::TouchPhase::Ended, at.x, at.y);
        frame();
    }

    // The game layer of a scene (the first child that is not the transition's).
    template <class T>
    static T* layerOf(pb::Scene* s) {
        if (!s) return nullptr;
        // During a transition the running scene is the wrapper, so look in the scene coming in.
        if (auto* tr = dynamic_cast<pb::TransitionScene*>(s)) s = tr->getInScene();
        for (pb::Node* c : s->getChildren())
            if (auto* l = dynamic_cast<T*>(c)) return l;
        return nullptr;
    }
    // Null when no scene is running or it has no child of type T. A base class as T matches the
    // first child derived from it.
    template <class T>
    T* running() { return layerOf<T>(director()->getRunningScene()); }

    void noteScene(pb::Scene* s) {
        if (auto* tr = dynamic_cast<pb::TransitionScene*>(s)) s = tr->getInScene();
        std::string cls = "Scene";
        for (pb::Node* c : s->getChildren()) {
            // Dereferencing makes typeid give the child's actual class, not Node. Just the first
            // child is noted; a scene with no children yet is recorded as "Scene".
            cls = className(c, typeid(*c));
            break;
        }
        entered.push_back({now(), cls});
    }
    int enteredCount(const std::string& cls) const {
        int n = 0;
        for (auto& e : entered) n += e.cls == cls;
        return n;
    }
    // Points into entered, so the next scene entered may invalidate it; copy the values before
    // running more frames.
    const Entered* firstEntered(const std::string& cls) const {
        for (auto& e : entered)
            if (e.cls == cls) return &e;
        return nullptr;
    }
    std::string lastEntered() const { return entered.empty() ? "" : entered.back().cls; }

    std::vector<TraceLine> trace() const {
        std::vector<TraceLine> out;
        std::ifstream in(tracePath);
        std::string line;
        while (std::getline(in, line)) {
            json_error_t err;
            json_t* o = json_loads(line.c_str(), 0, &err);
            // Skips a line that does not parse, such as a last line not fully written yet.
            if (!o) continue;
            TraceLine l;
            l.t = json_number_value(json_object_get(o, "t"));
            if (auto* e = json_object_get(o, "event")) l.event = json_string_value(e);
            // Animations are told apart by name, everything else by its first text field.
            if (l.event == "animation") {
                if (auto* v = json_object_get(o, "name"); v && json_is_string(v)) l.text = json_string_value(v);
            } else {
                // The order sets the priority: a line with both a file and a class is known by its
                // file.
                for (const char* k : {"file", "url", "key", "class", "json"})
                    if (auto* v = json_object_get(o, k); v && json_is_string(v)) {
                        l.text = json_string_value(v);
                        break;
                    }
            }
            if (auto* v = json_object_get(o, "loop")) l.loop = json_is_true(v);
            if (auto* v = json_object_get(o, "action"); v && json_is_string(v)) l.action = json_string_value(v);
            json_decref(o);
            out.push_back(l);
        }
        return out;
    }
    // Trace lines of one kind and text, optionally after a time.
    std::vector<TraceLine> find(const std::string& event, const std::string& text, double after = -1) const {
        // A line at exactly the given time is included, and the default of -1 lets through
        // everything from time 0 on.
        std::vector<TraceLine> r;
        for (auto& l : trace())
            if (l.event == event && l.text == text && l.t > after - 1e-6) r.push_back(l);
        return r;
    }
    int count(const std::string& event, const std::string& text, double after = -1) const {
        return static_cast<int>(find(event, text, after).size());
    }

    // Background-music starts of a file (not volume or stop lines).
    int musicPlays(const std::string& file, double after = -1) const {
        int n = 0;
        for (auto& l : find("music", file, after)) n += l.action == "play";
        return n;
    }
    int musicStops(double after = -1) const {
        int n = 0;
        // Stops are counted whatever file they name, unlike the plays above.
        for (auto& l : trace())
            if (l.event == "music" && l.action == "stop" && l.t > after - 1e-6) ++n;
        return n;
    }

    std::string dir;
    std::string tracePath;
    pb::GLView* view = nullptr;
    std::vector<Entered> entered;
};

}  // namespace tt::test
