#pragma once
// The timeline of a layout file: named animations (frame ranges at 60 frames a
// second) and key frames per node path and property. It runs as an action on
// a node (node->runAction(timeline)) and binds its tracks by name path below
// that node, so the timeline of one file can drive a tree loaded from another.
//
// It writes only while playing or on a jump, and only the tracks keyed in the
// animation being played (see docs/layout-format.md), so code may move, show,
// hide, fade or re-texture nodes in between.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Ref.h"
#include "engine/layout/LayoutFile.h"

namespace pb {

class Node;

struct AnimationInfo {
    std::string name;
    int startIndex = 0;
    int endIndex = 0;
};

class Timeline : public Action {
public:
    static Timeline* create(std::shared_ptr<const layout::LayoutFile> file);
    ~Timeline() override;

    // Plays a named animation from its first frame, replacing whatever plays.
    // An unknown name writes one diagnostic line and changes nothing.
    void play(const std::string& name, bool loop);
    // Jump, write the pose at `frame`, and stop there.
    void gotoFrameAndPause(int frame);
    // Jump and play on to the end of the animation holding `frame` (or of the
    // whole timeline when no animation holds it).
    void gotoFrameAndPlay(int frame);
    void gotoFrameAndPlay(int frame, bool loop);
    // Play the frame range [start, end], starting at `frame`.
    void gotoFrameAndPlay(int start, int end, int frame, bool loop);
    void pause();
    void resume();
    // Action::stop: stops playing (the pose stays); also what the action
    // manager calls when the node's actions are stopped.
    void stop() override;

    int getCurrentFrame() const;
    bool isPlaying() const { return _playing; }
    bool isLooping() const { return _loop; }
    // One past the last frame of the timeline.
    int getDuration() const { return int(_file->duration); }
    int getStartFrame() const { return _rangeStart; }
    int getEndFrame() const { return _rangeEnd; }
    bool hasAnimation(const std::string& name) const { return findAnimation(name) >= 0; }
    // {name, start, end}; start = end = 0 and a diagnostic for an unknown name.
    AnimationInfo getAnimationInfo(const std::string& name) const;
    std::vector<std::string> getAnimationNames() const;
    const std::string& getFileName() const { return _file->fileName; }
    // The animation last played by name ("" after a frame jump).
    const std::string& getCurrentAnimationName() const { return _currentName; }

    // Called when a played range reaches its last frame (every lap when looping).
    void setLastFrameCallFunc(std::function<void()> fn) { _lastFrameFn = std::move(fn); }
    void clearLastFrameCallFunc() { _lastFrameFn = nullptr; }
    // Called with each integer frame passed while playing.
    void setFrameEventCallFunc(std::function<void(int frame)> fn) { _frameFn = std::move(fn); }

    // Observers of play() by name (the host's trace records started animations).
    using PlayObserver = void (*)(const Timeline& timeline, const std::string& name, bool loop);
    static void setPlayObserver(PlayObserver fn);

    // --- Action -------------------------------------------------------------
    Timeline* clone() const override;
    void startWithTarget(Node* target) override;
    bool isDone() const override { return false; }
    void step(float dt) override;

private:
    explicit Timeline(std::shared_ptr<const layout::LayoutFile> file);

    struct Segment {       // the keys of one track inside one animation
        uint32_t track;
        uint32_t firstKey, keyCount;
    };
    struct Binding {
        std::vector<std::string> path;
        WeakPtr<Node> node;
        bool tried = false;
        int lastText = -1;          // texture keys: the string last written
        const void* lastTexture = nullptr;
    };

    int findAnimation(const std::string& name) const;
    int animationAt(int frame) const;
    void setRange(int anim, int start, int end, bool loop);
    void jumpTo(int frame, bool loop, bool play);
    void bind(bool retryMissing);
    void apply(double frame);
    void writeTrack(uint32_t track, uint32_t firstKey, uint32_t keyCount, double frame, bool hold);

    std::shared_ptr<const layout::LayoutFile> _file;
    std::vector<std::vector<Segment>> _segments;  // per animation
    std::vector<Binding> _bindings;               // per track
    WeakPtr<Node> _root;

    int _anim = -1;             // animation whose keys are in use, -1: all tracks (hold)
    int _rangeStart = 0, _rangeEnd = 0;
    double _frame = 0;
    bool _playing = false;
    bool _loop = false;
    bool _pendingApply = false; // a jump before the timeline had a node
    std::string _currentName;
    std::function<void()> _lastFrameFn;
    std::function<void(int)> _frameFn;
};

}  // namespace pb
