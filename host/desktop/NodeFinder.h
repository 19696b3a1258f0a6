#pragma once
// Resolves script node references on the live scene tree. Among the nodes that
// match, visible ones (visible with every ancestor, opacity above zero, box on
// screen) come first, and among those the front-most in draw order.
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "host/desktop/Script.h"

namespace pb {
class Node;
}

namespace tt::host {

struct NodeMatch {
    pb::Node* node = nullptr;
    bool visible = false;
    pb::Vec2 centre;  // of the world bounding box, design points
};

// Every node under root, root included, in draw order (back to front).
std::vector<pb::Node*> nodesInDrawOrder(pb::Node* root);

// Every node under root matching ref, best first.
std::vector<NodeMatch> findNodes(pb::Node* root, const NodeRef& ref, const pb::Size& screen);

// True when the node and every ancestor are visible, its displayed opacity is
// above zero and its world box meets the screen.
bool isShown(pb::Node* node, const pb::Size& screen);

// Image file a sprite (or image button) shows, "" for other nodes.
std::string shownImage(pb::Node* node);

}  // namespace tt::host
