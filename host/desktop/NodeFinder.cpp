/*
 * Finds nodes of a live scene tree from a NodeRef and ranks the matches. findNodes flattens the
 * tree with walk, tests each node with matches, then sorts the hits by visibility, global z and
 * place in the walk. The result holds raw pointers into the tree and nothing is cached between
 * calls, so it describes the tree only as it stood during the call.
 */
#include "host/desktop/NodeFinder.h"

#include <algorithm>

#include "engine/renderer/Texture2D.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace tt::host {

namespace {

// True when name is the whole of full or its tail after a '/': "play.png" fits "ui/play.png" but
// not "ui/display.png".
bool endsWithPath(const std::string& full, const std::string& name) {
    if (full.size() < name.size()) return false;
    if (full.compare(full.size() - name.size(), name.size(), name) != 0) return false;
    return full.size() == name.size() || full[full.size() - name.size() - 1] == '/';
}

// Draw order: children with local z < 0, the node, then the rest (as visit does).
void walk(pb::Node* n, std::vector<pb::Node*>& order) {
    // The split relies on children being sorted by local z: the first loop stops at the first
    // child with z 0 or more, so a negative one behind it would be listed after the node.
    const auto& kids = n->getChildren();
    size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) walk(kids[i], order);
    order.push_back(n);
    for (; i < kids.size(); ++i) walk(kids[i], order);
}

// The node's ancestors, nearest first, match path[0..n-2] in reverse.
bool ancestorsMatch(pb::Node* n, const std::vector<std::string>& names, size_t count) {
    // Each name must match the very next parent, so no level can be skipped; a count of 0 accepts
    // the node whatever its ancestors.
    pb::Node* p = n;
    for (size_t k = count; k-- > 0;) {
        p = p->getParent();
        if (!p || p->getName() != names[k]) return false;
    }
    return true;
}

bool matches(pb::Node* n, const NodeRef& ref) {
    switch (ref.kind) {
    case NodeRef::Kind::Name:
        return n->getName() == ref.path[0];
    case NodeRef::Kind::Path:
        return n->getName() == ref.path.back() && ancestorsMatch(n, ref.path, ref.path.size() - 1);
    case NodeRef::Kind::Tag:
        return n->getTag() == ref.tag && ancestorsMatch(n, ref.path, ref.path.size());
    case NodeRef::Kind::Image: {
        std::string img = shownImage(n);
        return !img.empty() && endsWithPath(img, ref.image);
    }
    }
    return false;
}

}  // namespace

std::vector<pb::Node*> nodesInDrawOrder(pb::Node* root) {
    std::vector<pb::Node*> order;
    if (root) walk(root, order);
    return order;
}

std::string shownImage(pb::Node* node) {
    if (auto* s = dynamic_cast<pb::Sprite*>(node)) {
        if (s->getTexture()) return s->getTexture()->getPath();
        return "";
    }
    if (auto* item = dynamic_cast<pb::MenuItemSprite*>(node)) {
        if (item->getNormalImage()) return shownImage(item->getNormalImage());
    }
    return "";
}

// node must not be null: the ancestor loop would pass over a null, but the opacity read would not.
bool isShown(pb::Node* node, const pb::Size& screen) {
    for (pb::Node* p = node; p; p = p->getParent())
        if (!p->isVisible()) return false;
    if (node->getDisplayedOpacity() == 0) return false;
    pb::Rect box = node->getBoundingBoxInWorld();
    // A node scaled to nothing cannot be seen (or hit).
    if (box.size.width <= 0 || box.size.height <= 0) return false;
    return box.intersectsRect(pb::Rect(0, 0, screen.width, screen.height));
}

std::vector<NodeMatch> findNodes(pb::Node* root, const NodeRef& ref, const pb::Size& screen) {
    std::vector<NodeMatch> out;
    if (!root) return out;
    std::vector<pb::Node*> order;
    walk(root, order);
    std::vector<std::pair<size_t, NodeMatch>> found;
    for (size_t i = 0; i < order.size(); ++i) {
        pb::Node* n = order[i];
        if (!matches(n, ref)) continue;
        NodeMatch m;
        m.node = n;
        m.visible = isShown(n, screen);
        m.centre = n->getBoundingBoxInWorld().center();
        found.push_back({i, m});
    }
    // Visible first; then front-most: higher global z, then later in draw order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.second.visible != b.second.visible) return a.second.visible;
        float za = a.second.node->getGlobalZOrder(), zb = b.second.node->getGlobalZOrder();
        if (za != zb) return za > zb;
        // Indexes are unique, so no two matches tie: of two visible nodes with equal global z,
        // index 9 comes before index 4.
        return a.first > b.first;
    });
    for (auto& f : found) out.push_back(f.second);
    return out;
}

}  // namespace tt::host
