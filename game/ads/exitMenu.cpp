/*
 * Runs the exit panel as a layer over a scene: the back key toggles it and taps on its buttons
 * quit or close it. init picks the content: with a finished exit picture it requests the exit list
 * and lets the answer build the panel, otherwise it builds the plain one at once. Layout, row
 * choice and links are left to the exitpanel functions, which work on the members gathered by
 * exitSlots. Opening and closing also switch the scene's menu, touches, scale and ad, and must
 * mirror each other. The stored isOnLoading flag, set by loadAd while its overlay is up, decides
 * whether the ad may come back.
 */
#include "game/ads/exitMenu.h"

#include "engine/platform/trace/Trace.h"
#include <cstdlib>

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/scene/Director.h"
#include "engine/scene/Menu.h"
#include "game/ads/NDKHelper.h"
#include "game/ads/PromoLists.h"
#include "game/ads/Promotion.h"
#include "game/app/GameConfig.h"
#include "game/app/StoredSettings.h"

namespace {
pb::KeyValueStore* store() { return pb::KeyValueStore::getInstance(); }
pb::EventDispatcher* dispatcher() { return pb::Director::getInstance()->getEventDispatcher(); }
}  // namespace

exitMenu* exitMenu::create(pb::Menu* menu, pb::Layer* layer) {
    exitMenu* popup = pb::createObject<exitMenu>(menu, layer);
    if (popup) pb::Trace::event("popup").str("class", "exitMenu").emit();
    return popup;
}

exitMenu* exitMenu::createExitMenu(pb::Menu* menu, pb::Layer* layer) { return create(menu, layer); }

exitMenu::~exitMenu() {
    // onExit drops the listener too; this covers a popup that is destroyed without having left a
    // scene.
    exitpanel::dropKeyListener(keyListener);
}

bool exitMenu::init(pb::Menu* m, pb::Layer* l) {
    if (!pb::Layer::init()) return false;
    menu = m;
    layer = l;
    isOnLoading = store()->getBoolForKey(key::isOnLoading, false);
    // Read before callForLinks and used for the request test below, so a picture that finishes
    // later does not count for this popup.
    exitPictureReady = store()->getBoolForKey(key::downloadExitImageComplete, false);

    touchListener = pb::EventListenerTouchOneByOne::create();
    touchListener->setSwallowTouches(true);
    // This listener is bound to the node and goes with it, so a plain this is enough, unlike for
    // the keyboard.
    touchListener->onTouchBegan = [this](pb::Touch* t, pb::Event* e) { return onTouchBegan(t, e); };
    dispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);

    Promotion::instance()->callForLinks();
    SendMessageWithParams("showAd", nullptr);
    setSceneScale(layer);
    // A loadAd overlay is up: take back the ad and the scale that were just set.
    if (isOnLoading) {
        SendMessageWithParams("hideAd", nullptr);
        if (layer) layer->setScaleY(1.0f);
    }

    // Taps are ignored while the list is awaited. The timer below ends this after 3 seconds even
    // when no answer has come; loadDefault ends it sooner.
    busy = true;
    exitRow = 0;
    disableSceneTouch();
    pb::WeakPtr<exitMenu> self(this);
    runAction(pb::Sequence::create(pb::DelayTime::create(3.0), pb::CallFunc::create([self] {
                                       if (auto* me = self.get()) {
                                           me->busy = false;
                                           me->enableSceneTouch();
                                       }
                                   }),
                                   nullptr));

    bool requested = false;
    if (exitPictureReady) {
        requested = Promotion::requestList(Promotion::kExitListPath, this,
                                           [self](pb::HttpClient* c, pb::HttpResponse* r) {
                                               if (auto* me = self.get()) me->onHttpRequestCompleted(c, r);
                                           });
    }
    // Reached when the picture is not ready, no host is set or the host address is refused. When a
    // request did go out, the panel waits for onHttpRequestCompleted.
    if (!requested) loadDefault();
    return true;
}

// Replaces the previous listener, so repeated calls leave one. The weak pointer matters because a
// fixed-priority listener is not tied to the node's life.
void exitMenu::registerKeyboard() {
    pb::WeakPtr<exitMenu> self(this);
    exitpanel::replaceKeyListener(keyListener, [self](pb::KeyCode k, pb::Event* e) {
        if (auto* me = self.get()) me->onKeyReleased(k, e);
    });
}

exitpanel::Slots exitMenu::exitSlots() {
    return {this, panel, exitPanelOpen, hasPictures, exitRow, exitIds, [this] { registerKeyboard(); }};
}

void exitMenu::loadDefault() {
    exitpanel::loadPlain(exitSlots());
    // Nothing is left to wait for, so buttons may answer before the 3 seconds are over. Scene
    // touches still wait for the timer.
    busy = false;
}

void exitMenu::onHttpRequestCompleted(pb::HttpClient*, pb::HttpResponse* response) {
    exitpanel::afterListRequest(exitSlots(), response, exitPictureReady, busy, [this] { loadDefault(); });
}

void exitMenu::setCells() { exitpanel::setStoredCells(exitSlots()); }

void exitMenu::openPanel() {
    // The row is picked on opening and kept in exitRow until closing, so closePanel opens the link
    // of the row that was shown.
    exitpanel::pickRow(exitSlots());
    exitPanelOpen = true;
    SendMessageWithParams("hideAd", nullptr);
    if (layer) layer->setScaleY(1.0f);
    exitpanel::play(panel, "exitIn");
    if (menu) menu->setEnabled(false);
    disableSceneTouch();
}

// An empty button name means the back key closed the panel.
void exitMenu::closePanel(const std::string& button) {
    // Cleared first, so taps during the closing animation are turned away in onTouchBegan.
    exitPanelOpen = false;
    // Read again because an overlay may have come or gone since init.
    isOnLoading = store()->getBoolForKey(key::isOnLoading, false);
    SendMessageWithParams("showAd", nullptr);
    setSceneScale(layer);
    if (isOnLoading) {
        SendMessageWithParams("hideAd", nullptr);
        if (layer) layer->setScaleY(1.0f);
    }
    exitpanel::play(panel, "exitOut");
    if (menu) menu->setEnabled(true);
    pb::WeakPtr<exitMenu> self(this);
    // Scene touches return half a second later, so the tap that closed the panel does not carry on
    // into the scene.
    runAction(pb::Sequence::create(pb::DelayTime::create(0.5), pb::CallFunc::create([self] {
                                       if (auto* me = self.get()) me->enableSceneTouch();
                                   }),
                                   nullptr));
    exitpanel::openButtonLink(button, exitRow, exitIds);
}

bool exitMenu::onTouchBegan(pb::Touch* touch, pb::Event*) {
    // The closed panel's buttons answer nothing.
    if (busy || !exitPanelOpen || !touch) return false;
    std::string hit = exitpanel::hitButton(panel, touch->getLocation());
    if (hit == "yes")
        GameConfig::quitGame();
    else if (!hit.empty())
        closePanel(hit);
    // The open panel takes the tap: nothing under it answers.
    return true;
}

void exitMenu::onKeyReleased(pb::KeyCode key, pb::Event*) {
    // Until a panel has been built there is nothing to open, and the key is ignored.
    if (!exitpanel::isBackKey(key) || !panel.root) return;
    if (exitPanelOpen)
        closePanel("");
    else
        openPanel();
}

void exitMenu::onEnterTransitionDidFinish() { pb::Layer::onEnterTransitionDidFinish(); }

void exitMenu::onExit() {
    // The keyboard listener has a fixed priority: it does not go with the node.
    exitpanel::dropKeyListener(keyListener);
    pb::Layer::onExit();
}

void exitMenu::exitEventHandler() {}
