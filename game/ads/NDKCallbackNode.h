#pragma once
// One registered bridge selector. The target is observed, not owned: once it
// is destroyed getTarget() returns null and the entry is never called.
#include <string>

#include "engine/base/Ref.h"

namespace pb {
class Node;
}

// Callback run with (the target as node, converted parameters or null).
typedef void (pb::Ref::*SEL_NDKCallback)(pb::Node*, pb::Ref*);
#define ndk_selector(_SELECTOR) static_cast<SEL_NDKCallback>(&_SELECTOR)

class NDKCallbackNode {
public:
    NDKCallbackNode(const std::string& group, const std::string& name, SEL_NDKCallback selector, pb::Ref* target);

    SEL_NDKCallback getSelector() const { return selector; }
    std::string getName() const { return name; }
    std::string getGroup() const { return group; }
    // Null once the target is gone.
    pb::Ref* getTarget() const { return target.get(); }

private:
    SEL_NDKCallback selector;
    std::string name;
    std::string group;
    pb::WeakPtr<pb::Ref> target;
};
