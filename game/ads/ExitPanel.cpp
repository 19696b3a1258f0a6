/*
 * Builds the exit panel from a layout, either plain or with two promotion pictures, and handles
 * its buttons and its key listener. Once the promotion list has been requested, afterListRequest
 * checks the answer, the stored picture and the store ids; if one of them fails it calls the
 * caller's loadDefault, otherwise it builds the picture panel and pickRow chooses what to show.
 * Names returned by hitButton are what openButtonLink expects. The functions keep no state of
 * their own: they write through Slots into the caller's panel, ids, row and flags, even though
 * Slots is passed as const.
 */
#include "game/ads/ExitPanel.h"

#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "game/ads/PromoLists.h"
#include "game/ads/Promotion.h"
#include "game/ads/StoreLinks.h"
#include "game/app/StoredSettings.h"

namespace exitpanel {

// Removes the old panel before loading the new one, so an owner does not end up with two. If the
// layout fails to load, the result is an empty Panel with a null root and the old one is already
// gone; callers detect this by testing root.
Panel build(pb::Node* owner, bool withPictures, Panel* old) {
    if (old && old->root) {
        old->root->removeFromParentAndCleanup(true);
        *old = Panel{};
    }
    Panel p;
    const char* file = withPictures ? kPicturesFile : kPlainFile;
    p.root = pb::LayoutLoader::createNode(file);
    if (!p.root) return Panel{};
    p.withPictures = withPictures;
    p.root->setPosition(pb::Vec2(480, 320));
    p.root->setAnchorPoint(pb::Vec2(0.5f, 0.5f));
    p.root->setGlobalZOrder(20);
    owner->addChild(p.root, 0);
    p.timeline = pb::LayoutLoader::createTimeline(file);
    if (p.timeline) {
        p.root->runAction(p.timeline);
        // Holds the first frame until play() is called, so that building the panel does not start
        // an animation.
        p.timeline->gotoFrameAndPause(0);
    }
    p.text = p.root->getChildByName("text");
    if (!p.text) pb::log("exit panel: %s has no \"text\" node", file);
    if (!withPictures && p.text) {
        // The node has just been loaded, so the shift of 80 is applied once per build and does not
        // add up.
        if (pb::Node* s = p.text->getChildByName("Sprite_1")) s->setPositionY(s->getPositionY() + 80);
    }
    return p;
}

void setCells(const Panel& panel, int row, const std::string& picturePath) {
    if (!panel.text) return;
    for (int i = 0; i < 2; ++i) {
        auto* cell = dynamic_cast<pb::Sprite*>(panel.text->getChildByName(i == 0 ? "exitAd_0" : "exitAd_1"));
        if (!cell) continue;
        cell->setTexture(picturePath);
        // The picture is a grid of kCell squares: the column is the cell number and the row is
        // chosen by the caller. For row 1, cell 0 starts at (0, kCell) and cell 1 at (kCell,
        // kCell).
        cell->setTextureRect(pb::Rect(static_cast<float>(kCell * i), static_cast<float>(kCell * row), kCell, kCell));
    }
}

// Converts the point into the text node's space, where the buttons' boxes are measured, and
// returns the first match in list order, or an empty string for a miss. Hidden nodes are skipped,
// so a cell switched off by setStoredCells cannot be hit.
std::string hitButton(const Panel& panel, const pb::Vec2& glPoint) {
    if (!panel.text) return "";
    pb::Vec2 p = panel.text->convertToNodeSpace(glPoint);
    for (const char* name : {"no", "rateus", "exitAd_0", "exitAd_1", "yes"}) {
        pb::Node* n = panel.text->getChildByName(name);
        if (n && n->isVisible() && n->getBoundingBox().containsPoint(p)) return name;
    }
    return "";
}

void play(const Panel& panel, const char* animation) {
    if (panel.timeline) panel.timeline->play(animation, false);
}

bool isBackKey(pb::KeyCode key) {
    return key == pb::KeyCode::Back || key == pb::KeyCode::Escape || key == pb::KeyCode::Backspace;
}

// Row 0 uses ids[0] and ids[1], row 1 uses ids[2] and ids[3], so row must be 0 or 1. Other names,
// "no" and "yes" among them, open nothing.
void openButtonLink(const std::string& button, int row, const std::string ids[4]) {
    if (button == "rateus")
        openStorePage(kOwnAppId);
    else if (button == "exitAd_0")
        openStorePage(ids[2 * row]);
    else if (button == "exitAd_1")
        openStorePage(ids[1 + 2 * row]);
}

namespace {
std::string storedPicture() {
    return pb::KeyValueStore::getInstance()->getStringForKey(key::exitImagePath, kStoredNull);
}
}  // namespace

// hasPictures is lowered so that a later pickRow leaves the plain panel alone.
void loadPlain(const Slots& s) {
    s.open = false;
    s.registerKeyboard();
    s.panel = build(s.owner, false, &s.panel);
    s.hasPictures = false;
}

void setStoredCells(const Slots& s) {
    setCells(s.panel, s.row, storedPicture());
    // A cell whose store id is missing or bad would be a button that does nothing.
    if (!s.panel.text) return;
    for (int i = 0; i < 2; ++i)
        if (pb::Node* cell = s.panel.text->getChildByName(i == 0 ? "exitAd_0" : "exitAd_1"))
            cell->setVisible(promo::isValidAppId(s.ids[i + 2 * s.row]));
}

void pickRow(const Slots& s) {
    if (!s.hasPictures) return;
    // lrand48 returns no negative values, so the remainder is 0 or 1, a valid row.
    s.row = static_cast<int>(lrand48() % 2);
    setStoredCells(s);
}

void afterListRequest(const Slots& s, pb::HttpResponse* response, bool pictureReady, bool& busy,
                      const std::function<void()>& loadDefault) {
    if (!response || response->getResponseCode() != 200 || !pictureReady) {
        loadDefault();
        return;
    }
    std::string picture = storedPicture();
    if (picture == kStoredNull || !Promotion::isUsablePicture(picture)) {
        loadDefault();
        return;
    }
    promo::ExitList list =
        promo::parseExitList(pb::KeyValueStore::getInstance()->getStringForKey(key::rulesExitMetaResponce, kStoredNull));
    // One valid id is enough for the picture panel. If only ids[2] is valid, row 1 shows its first
    // cell and hides the second, while row 0 hides both.
    int usable = 0;
    for (int i = 0; i < 4; ++i) {
        s.ids[i] = list.ids[i];
        usable += promo::isValidAppId(s.ids[i]);
    }
    if (usable == 0) {
        // The picture arrived but its list was lost (a failed download resets
        // it): cells would lead nowhere, so the plain panel.
        pb::log("exit panel: no store ids for the exit picture, plain panel");
        loadDefault();
        return;
    }
    s.registerKeyboard();
    // Reached only when the list and picture have passed; the fallbacks above return with busy
    // unchanged.
    busy = false;
    s.open = false;
    s.panel = build(s.owner, true, &s.panel);
    s.hasPictures = s.panel.root != nullptr;
    if (!s.hasPictures) {
        loadDefault();
        return;
    }
    pickRow(s);
}

// Takes the listener out of the dispatcher before giving up the reference. With no listener held
// it does nothing, so it may be called repeatedly.
void dropKeyListener(pb::RefPtr<pb::EventListenerKeyboard>& listener) {
    if (!listener) return;
    pb::Director::getInstance()->getEventDispatcher()->removeEventListener(listener.get());
    listener = nullptr;
}

void replaceKeyListener(pb::RefPtr<pb::EventListenerKeyboard>& listener,
                        std::function<void(pb::KeyCode, pb::Event*)> onReleased) {
    // The previous listener must go first. Overwriting the reference alone would leave it
    // registered, and one key press would then be handled twice.
    dropKeyListener(listener);
    listener.reset(pb::EventListenerKeyboard::create());
    listener->onKeyReleased = std::move(onReleased);
    pb::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener.get(), 3);
}

}  // namespace exitpanel
