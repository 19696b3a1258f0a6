/*
 * Wraps layout lookups, timeline calls and hit tests so that a null node or timeline turns into a
 * null result, false or no action.
 */
#include "game/scenes/SceneUtil.h"

#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"

namespace shell {

pb::Node* child(pb::Node* parent, const std::string& name, const char* owner) {
    pb::Node* n = parent ? parent->getChildByName(name) : nullptr;
    if (!n) pb::log("%s: node \"%s\" missing", owner, name.c_str());
    return n;
}

pb::Timeline* attachTimeline(pb::Node* node, const std::string& file) {
    // A null node adds no log line here; child has already logged a failed lookup.
    if (!node) return nullptr;
    pb::Timeline* tl = pb::LayoutLoader::createTimeline(file);
    if (!tl) {
        pb::log("timeline %s missing", file.c_str());
        return nullptr;
    }
    // The timeline advances as an action of the node, so it has to be run before play has a
    // visible effect.
    node->runAction(tl);
    return tl;
}

void play(pb::Timeline* tl, const std::string& name, bool loop) {
    if (tl) tl->play(name, loop);
}

void pauseAt(pb::Timeline* tl, int frame) {
    if (tl) tl->gotoFrameAndPause(frame);
}

bool hits(pb::Node* node, float x, float y) {
    // The box is read at each call, so a moved or scaled node is tested where it stands now.
    return node && node->getBoundingBox().containsPoint(pb::Vec2(x, y));
}

void removeAllListeners() { pb::Director::getInstance()->getEventDispatcher()->removeAllEventListeners(); }

}  // namespace shell
