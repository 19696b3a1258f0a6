#pragma once
// Runs actions on their targets. Timing rule: an action's first step gets the
// time since it was added, i.e. 0 when it was added during the current frame
// (input, posted tasks, or a callback in this frame's action pass; those added
// during the pass are stepped at its end, so zero-duration actions take effect
// in the frame they start) and the frame's dt when added before the frame began.
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace pb {

class Action;
class Node;

class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    // Retains the action; the target is not retained (a node stops its actions
    // in cleanup and on destruction).
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    // All actions on all targets (paused ones included).
    size_t getNumberOfRunningActions() const;
    // A paused target keeps its actions but they do not advance; the time
    // spent paused does not count. The state is dropped with the target's
    // actions (removeAllActionsFromTarget).
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    // Called by the director at the start of every frame, before input.
    void beginFrame() { ++_frame; }
    // Steps every action by dt (see the timing rule above).
    void update(float dt);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    unsigned long _frame = 1;
};

}  // namespace pb
