#pragma once
// Turns parsed script commands into per-frame input. Knows nothing of the
// engine: the host implements ScriptHost (node lookup, input, screenshots).
#include <memory>
#include <string>
#include <vector>

#include "host/desktop/Script.h"

namespace tt::host {

struct DesignPoint {
    float x = 0, y = 0;
};

enum class RefState { Visible, Hidden, Absent };

// What random play may touch in the current scene, in design points.
struct ShownNode {
    std::string name;
    DesignPoint centre;
    float halfWidth = 0, halfHeight = 0;
    int group = 0;  // nodes with one parent share a group
};
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(DesignPoint p, float margin) const {
        return p.x >= x0 - margin && p.x <= x1 + margin && p.y >= y0 - margin && p.y <= y1 + margin;
    }
};
struct SceneView {
    std::vector<ShownNode> nodes;  // shown nodes that have a name
    std::vector<Box> keepOut;      // controls that end the visit (home, next, replay, the exit panel's "yes")
    bool covered = false;          // a panel or the ad stand-in lies over the scene
    bool hint = false;             // the hint hand is shown
    DesignPoint hintPoint;         // where it points
    DesignPoint hintCentre;        // the middle of the hand (some steps put it on the target)
};

class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Centre of the best match in design points; false (with a message) when none.
    virtual bool resolve(const NodeRef& ref, DesignPoint& p, std::string& error) = 0;
    virtual RefState refState(const NodeRef& ref) = 0;
    enum class Phase { Down, Move, Up };
    virtual void touch(Phase phase, DesignPoint p) = 0;
    virtual void keyBack() = 0;
    // False, with the reason, when the picture cannot be written there.
    virtual bool screenshot(const std::string& file, std::string& error) = 0;
    virtual void quit() = 0;
    // For random play; a host without a scene tree offers nothing to touch.
    virtual SceneView view() { return {}; }
    // A random gesture starts: kind, its points and the node it aimed at ("" for a point).
    virtual void noteInput(const std::string& kind, DesignPoint a, DesignPoint b, const std::string& node) {
        (void)kind, (void)a, (void)b, (void)node;
    }
};

class RandomPlay;

class ScriptPlayer {
public:
    ScriptPlayer(std::vector<ScriptCommand> commands, ScriptHost& host);
    ~ScriptPlayer();

    // Called once per frame, before the frame runs, with the frame's simulated
    // time and step. False when a line failed (see error()).
    bool step(double now, double dt);
    bool finished() const;
    const std::string& error() const { return _error; }
    int errorLine() const { return _errorLine; }

    // Frames a rub takes to bring the finger from its first to its second point.
    static constexpr int kRubApproachFrames = 6;
    // Half-width of a rub stroke in design points.
    static constexpr float kRubAmplitude = 20.0f;

private:
    struct Gesture;
    bool startCommand(const ScriptCommand& c, double now);
    bool fail(int line, const std::string& msg);

    std::vector<ScriptCommand> _commands;
    ScriptHost& _host;
    size_t _next = 0;
    double _shift = 0;  // time added to every later line by wait-for
    std::unique_ptr<Gesture> _gesture;
    int _waitIndex = -1;  // command index of a running wait-for or when
    std::unique_ptr<RandomPlay> _random;
    double _randomDue = 0;
    std::string _error;
    int _errorLine = 0;
};

}  // namespace tt::host
