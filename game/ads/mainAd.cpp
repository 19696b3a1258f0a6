/*
 * Builds the menu's promotion layer from one layout and routes taps and the back key between the
 * picture, the strip, the privacy dialog and the exit panel. init starts up to two list requests:
 * the start list's reply sets switches, ids and link and picks the entrance animation, while the
 * exit list's reply goes to the exitpanel helpers through exitSlots. Handlers turn scene touches
 * off, play an animation and turn them on again in a delayed action, which keeps one tap from
 * starting two things. The stored key isAdShowing is written along the way as panels come and go.
 */
#include "game/ads/mainAd.h"

#include "engine/platform/trace/Trace.h"
#include <algorithm>
#include <cstdlib>

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/layout/Timeline.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/scene/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/ads/NDKHelper.h"
#include "game/ads/PromoLists.h"
#include "game/ads/Promotion.h"
#include "game/ads/StoreLinks.h"
#include "game/app/GameConfig.h"
#include "game/app/StoredSettings.h"

namespace {
constexpr const char* kFile = "mainAd.csb";
pb::KeyValueStore* store() { return pb::KeyValueStore::getInstance(); }
pb::EventDispatcher* dispatcher() { return pb::Director::getInstance()->getEventDispatcher(); }
// Accepts null, since a child the layout lacks leaves its pointer null.
void setShown(pb::Node* n, bool shown) {
    if (n) n->setVisible(shown);
}
bool shown(pb::Node* n) { return n && n->isVisible(); }
}  // namespace

mainAd* mainAd::create(pb::Menu* menu, pb::Layer* layer) {
    mainAd* popup = pb::createObject<mainAd>(menu, layer);
    if (popup) pb::Trace::event("popup").str("class", "mainAd").emit();
    return popup;
}

mainAd* mainAd::createmainAd(pb::Menu* menu, pb::Layer* layer) { return create(menu, layer); }

// onExit drops the listener too; doing it here covers a layer destroyed without having left a
// scene.
mainAd::~mainAd() {
    exitpanel::dropKeyListener(keyListener);
}

// Runs fn on this layer after `delay`; never once the layer is gone.
#define MAINAD_LATER(delay, body)                                                                      \
    do {                                                                                               \
        pb::WeakPtr<mainAd> self_(this);                                                               \
        runAction(pb::Sequence::create(pb::DelayTime::create(delay), pb::CallFunc::create([=] {         \
                                           if (mainAd* me = self_.get()) { body; }                     \
                                       }),                                                             \
                                       nullptr));                                                      \
    } while (0)

// Fails only when the base layer fails. If the layout cannot be made, the node pointers stay null
// and the handlers test for that.
bool mainAd::init(pb::Menu* m, pb::Layer* l) {
    if (!pb::Layer::init()) return false;
    menu = m;
    layer = l;
    onMain = store()->getBoolForKey(key::isOnMain, false);
    exitPictureReady = store()->getBoolForKey(key::downloadExitImageComplete, false);
    // This flag and the thumb flag are copied from the store only here, so a download that
    // completes later is not noticed by this popup.
    adPictureReady = store()->getBoolForKey(key::downloadAdImageComplete, false);
    thumbPictureReady = store()->getBoolForKey(key::downloadThumbImageComplete, false);

    touchListener = pb::EventListenerTouchOneByOne::create();
    // Swallowing applies only when onTouchBegan returns true; a false return lets the tap go on to
    // whatever lies below.
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](pb::Touch* t, pb::Event* e) { return onTouchBegan(t, e); };
    dispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
    store()->setBoolForKey(key::isAdShowing, false);

    policyBackPending = true;
    policyShown = true;
    secondSwitchOn = true;
    firstSwitchOn = false;
    exitPanelOpen = false;

    popup = pb::LayoutLoader::createNode(kFile);
    if (popup) {
        popup->setPosition(pb::Vec2(480, 320));
        popup->setAnchorPoint(pb::Vec2(0.5f, 0.5f));
        popup->setGlobalZOrder(20);
        addChild(popup, 0);
        popupTimeline = pb::LayoutLoader::createTimeline(kFile);
        if (popupTimeline) {
            popup->runAction(popupTimeline);
            // Holds the layout on its first frame until a handler plays one of the named
            // animations.
            popupTimeline->gotoFrameAndPause(0);
        }
        ad = popup->getChildByName("ad");
        adCross = ad ? ad->getChildByName("cross") : nullptr;
        newImg = popup->getChildByName("newImg");
        newAppImages = newImg ? newImg->getChildByName("newAppImages") : nullptr;
        privacyBtn = popup->getChildByName("privacyBtn");
        modal = popup->getChildByName("modal");
        modalCross = modal ? modal->getChildByName("cross") : nullptr;
        link = modal ? modal->getChildByName("link") : nullptr;
        btnOk = modal ? modal->getChildByName("btnOk") : nullptr;
        if (link) link->setPositionX(link->getPositionX() + 6);
    }
    // The touch and key handlers treat the picture as up only when it is visible with opacity 251
    // or more, so clearing both keeps an unready picture from reacting.
    if (!adPictureReady && ad) {
        ad->setVisible(false);
        ad->setOpacity(0);
    }
    if (!thumbPictureReady && newImg) {
        newImg->setVisible(false);
        newImg->setOpacity(0);
    }

    // Taps are ignored for the first 4 seconds. loadDefault2 lifts the block sooner, because the
    // plain panel has no reply to wait for.
    popupTouchBlocked = true;
    disableSceneTouch();
    MAINAD_LATER(4.0, me->popupTouchBlocked = false; me->enableSceneTouch());

    // A reply can arrive after the layer is gone; the weak pointer then yields null and the reply
    // is dropped.
    pb::WeakPtr<mainAd> self(this);
    // The reply handler parses the stored list and not the response body, so without a stored list
    // there is nothing a request could lead to.
    if (store()->getStringForKey(key::rulesMetaResponce, kStoredNull) != kStoredNull) {
        Promotion::requestList(Promotion::kStartListPath, this, [self](pb::HttpClient* c, pb::HttpResponse* r) {
            if (auto* me = self.get()) me->onHttpRequestCompleted(c, r);
        });
    }
    // Stays false when the exit pictures are not ready or requestList declines. No reply will come
    // in either case, so the plain panel is loaded at once.
    bool requested = false;
    if (exitPictureReady) {
        requested = Promotion::requestList(Promotion::kExitListPath, this, [self](pb::HttpClient* c, pb::HttpResponse* r) {
            if (auto* me = self.get()) me->onHttpRequestCompleted2(c, r);
        });
    }
    if (!requested) loadDefault2();
    return true;
}

// init registers no key listener itself. This is handed to the exitpanel helpers inside Slots, and
// the back key reaches this layer once they call it.
void mainAd::registerKeyboard() {
    pb::WeakPtr<mainAd> self(this);
    exitpanel::replaceKeyListener(keyListener, [self](pb::KeyCode k, pb::Event* e) {
        if (auto* me = self.get()) me->onKeyReleased(k, e);
    });
}

// --- lists -------------------------------------------------------------------------

void mainAd::onHttpRequestCompleted(pb::HttpClient*, pb::HttpResponse* response) {
    std::string stored = store()->getStringForKey(key::rulesMetaResponce, kStoredNull);
    // An empty stored list counts as missing. This path clears policyShown, so a later back key
    // press is free to open the exit panel instead of first dismissing the dialog.
    if (!response || response->getResponseCode() != 200 || stored.empty() || stored == kStoredNull) {
        if (newImg) newImg->setOpacity(0);
        setShown(privacyBtn, true);
        enableSceneTouch();
        setScaleY(1.0f);
        store()->setBoolForKey(key::isAdShowing, false);
        policyShown = false;
        return;
    }
    // The stored text, not the fresh body: the downloads were made from it.
    promo::StartList list = promo::parseStartList(stored);
    firstSwitchOn = list.firstSwitchOn;
    secondSwitchOn = list.secondSwitchOn;
    // Each of the three is optional in the list; one that is absent leaves the previously stored
    // value in place.
    if (list.useCase) store()->setIntegerForKey(key::useCase, *list.useCase);
    if (list.load) store()->setIntegerForKey(key::load, *list.load);
    if (list.show) store()->setIntegerForKey(key::show, *list.show);
    for (int i = 0; i < 4; ++i) newAppIds[i] = list.newAppIds[i];
    promoLink = list.promoLink;

    std::string thumbPath = store()->getStringForKey(key::newImagePath, kStoredNull);
    // The ready flag alone is not enough: the path must be stored and the file must still pass
    // isUsablePicture, otherwise the strip stays as the layout left it.
    if (thumbPictureReady && thumbPath != kStoredNull && Promotion::isUsablePicture(thumbPath)) {
        if (auto* s = dynamic_cast<pb::Sprite*>(newImg)) s->setTexture(thumbPath);
        thumbFrame = 0;
        setThumbCell();
        if (newImg) {
            newImg->setVisible(true);
            newImg->setOpacity(255);
        }
        if (newAppImages) {
            newAppImages->setPosition(pb::Vec2(75.9f, 85.76f));
            newAppImages->setVisible(true);
            newAppImages->setOpacity(255);
        }
        animateNewApps();
    }
    // Both switches on is the one combination that skips this block; for example, first on and
    // second off shows the privacy button and marks an ad as showing.
    if (!(firstSwitchOn && secondSwitchOn)) {
        setShown(privacyBtn, true);
        store()->setBoolForKey(key::isAdShowing, true);
    }
    // An empty promotion link takes the mark back, whatever the switches say.
    if (promoLink.empty()) store()->setBoolForKey(key::isAdShowing, false);

    std::string adPath = store()->getStringForKey(key::adImagePath, kStoredNull);
    if (adPictureReady && adPath != kStoredNull && Promotion::isUsablePicture(adPath)) {
        if (auto* s = dynamic_cast<pb::Sprite*>(ad)) {
            s->setTexture(adPath);
            fitPicture(s);
        }
        if (ad) ad->setVisible(true);
        enableSceneTouch();
        // The switches are copied so the delayed choice uses the values of this reply. Second on
        // alone brings in the privacy dialog, both off or first on alone brings in the picture,
        // and both on plays nothing.
        bool first = firstSwitchOn, second = secondSwitchOn;
        MAINAD_LATER(0.1, {
            if (!first && !second) {
                me->pictureIncoming();
            } else if (second && !first) {
                me->policyShown = true;
                if (me->popupTimeline) me->popupTimeline->play("policyInComing", false);
            } else if (first && !second) {
                me->pictureIncoming();
            }
        });
    }
}

// Scales by the smaller of the two ratios, so the whole picture fits and keeps its proportions.
// With the 520 by 360 frame, a 1040 by 360 picture gets k = min(0.5, 1) and becomes 520 by 180; a
// 260 by 180 one gets k = 2 and is enlarged to fill the frame.
void mainAd::fitPicture(pb::Sprite* picture) {
    // The picture is drawn into the frame, whatever its size: the texture
    // stretches to the content size, so only the content size changes.
    pb::Size pic = picture->getTextureRect().size;
    if (pic.width <= 0 || pic.height <= 0) return;
    float k = std::min(kPictureFrame.width / pic.width, kPictureFrame.height / pic.height);
    pb::Size fitted(pic.width * k, pic.height * k);
    picture->setContentSize(fitted);
    if (!adCross) return;
    // The close control sits on the picture's top-right corner, inside the
    // screen, at least kCloseSide points across.
    pb::Size cross = adCross->getContentSize();
    // The scale only ever grows: a 40 point control at scale 1 goes to 80 / 40 = 2, while one
    // already large enough keeps its scale. A zero size skips the division.
    float side = std::max(cross.width, cross.height);
    if (side > 0) adCross->setScale(std::max(kCloseSide / side, adCross->getScaleX()));
    float half = side * adCross->getScaleX() / 2;
    // The control's centre lies a quarter of its side in from the corner. With half = 40 on a 520
    // by 180 picture that is (500, 160); on one only 50 high, y would be 30 and is raised to 40 so
    // the control does not reach below the picture's bottom edge.
    adCross->setPosition(pb::Vec2(std::max(half, fitted.width - half * 0.5f), std::max(half, fitted.height - half * 0.5f)));
}

// Only the picture is held back by the flag; onTouchBegan tests the close control first, so
// closing does not wait for the delay.
void mainAd::pictureIncoming() {
    if (popupTimeline) popupTimeline->play("adIncoming", false);
    // A tap meant for the title as the picture slides in must not open the store.
    pictureTapBlocked = true;
    MAINAD_LATER(kPictureTapDelay, me->pictureTapBlocked = false);
}

// The texture is a sheet of two by two square cells, read left to right and then down. Frame 2
// maps to cell {0, 1}, which at 150 points a cell is the rectangle at (0, 150). The mask keeps the
// index within 0 to 3.
void mainAd::setThumbCell() {
    auto* s = dynamic_cast<pb::Sprite*>(newImg);
    if (!s) return;
    static const int cells[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    int k = thumbFrame & 3;
    s->setTextureRect(pb::Rect(static_cast<float>(cells[k][0] * thumbCellSize),
                               static_cast<float>(cells[k][1] * thumbCellSize), static_cast<float>(thumbCellSize),
                               static_cast<float>(thumbCellSize)));
}

// Steps to the next cell every 0.7 seconds for as long as the layer lives. Call it once per layer:
// each call adds another endless action, and two of them would advance the strip twice as often.
void mainAd::animateNewApps() {
    pb::WeakPtr<mainAd> self(this);
    runAction(pb::RepeatForever::create(pb::Sequence::create(pb::DelayTime::create(0.7), pb::CallFunc::create([self] {
                                                                 if (mainAd* me = self.get()) {
                                                                     me->thumbFrame = (me->thumbFrame + 1) % 4;
                                                                     me->setThumbCell();
                                                                 }
                                                             }),
                                                             nullptr)));
}

// The values fill Slots by position, so their order must follow its fields. The callback holds a
// plain this, so a Slots must not outlive the layer.
exitpanel::Slots mainAd::exitSlots() {
    return {this, panel, exitPanelOpen, hasPictures, exitRow, exitIds, [this] { registerKeyboard(); }};
}

void mainAd::onHttpRequestCompleted2(pb::HttpClient*, pb::HttpResponse* response) {
    exitpanel::afterListRequest(exitSlots(), response, exitPictureReady, popupTouchBlocked,
                                [this] { loadDefault2(); });
}

void mainAd::loadDefault() {}

// The fallback when there is no exit list to use. Besides loading the panel it ends the opening
// touch block and clears both policy flags, so the back key goes on to the exit panel.
void mainAd::loadDefault2() {
    exitpanel::loadPlain(exitSlots());
    enableSceneTouch();
    popupTouchBlocked = false;
    policyBackPending = false;
    setShown(privacyBtn, true);
    setScaleY(1.0f);
    store()->setBoolForKey(key::isAdShowing, false);
    policyShown = false;
}

void mainAd::setCells() { exitpanel::setStoredCells(exitSlots()); }

// --- exit panel ------------------------------------------------------------------

void mainAd::openPanel() {
    exitpanel::pickRow(exitSlots());
    exitPanelOpen = true;
    SendMessageWithParams("hideAd", nullptr);
    if (layer) layer->setScaleY(1.0f);
    exitpanel::play(panel, "exitIn");
    if (menu) menu->setEnabled(false);
}

// button is the name of the control that was hit, or empty when the back key closes the panel. A
// button always sends "hideAd"; the back key does so only on the main scene or while loading.
void mainAd::closePanel(const std::string& button, bool byBackKey) {
    // Cleared before the animation starts, so exitPanelTouch ignores taps on a panel that is
    // already leaving.
    exitPanelOpen = false;
    // Read afresh at closing time, unlike onMain, which keeps its value from init.
    bool isOnLoading = store()->getBoolForKey(key::isOnLoading, false);
    if (!byBackKey || onMain || isOnLoading) {
        SendMessageWithParams("hideAd", nullptr);
        if (layer) layer->setScaleY(1.0f);
    }
    exitpanel::play(panel, "exitOut");
    MAINAD_LATER(0.5, {
        me->enableSceneTouch();
        if (me->menu) me->menu->setEnabled(true);
        store()->setBoolForKey(key::isAdShowing, false);
    });
    exitpanel::openButtonLink(button, exitRow, exitIds);
}

// Returns true when a button took the tap. "yes" quits, and any other named button closes the
// panel and passes its name on to the link lookup.
bool mainAd::exitPanelTouch(const pb::Vec2& glPoint) {
    if (!exitPanelOpen) return false;  // the closed panel's buttons answer nothing
    std::string hit = exitpanel::hitButton(panel, glPoint);
    if (hit.empty()) return false;
    if (hit == "yes")
        GameConfig::quitGame();
    else
        closePanel(hit, false);
    return true;
}

// --- touches and keys ------------------------------------------------------------------

bool mainAd::hitIn(pb::Node* space, pb::Node* node, const pb::Vec2& glPoint) const {
    if (!space || !node) return false;
    // A bounding box is in the coordinates of the node's parent, so space must be that parent;
    // passing the node itself would test the wrong area.
    return node->getBoundingBox().containsPoint(space->convertToNodeSpace(glPoint));
}

// The store page opens only after the half second the picture has to leave; touches are off
// meanwhile, so a second tap cannot open it twice.
void mainAd::closePicture(bool openPromo) {
    disableSceneTouch();
    if (popupTimeline) popupTimeline->play("adOutGoing", false);
    MAINAD_LATER(0.5, {
        me->enableSceneTouch();
        me->exitPanelOpen = false;
        if (openPromo) openStorePage(me->promoLink);
        store()->setBoolForKey(key::isAdShowing, false);
        if (me->menu) me->menu->setEnabled(true);
    });
}

// The order of the tests is the priority: close control, picture, strip, privacy button, dialog,
// and last the exit panel.
bool mainAd::onTouchBegan(pb::Touch* touch, pb::Event*) {
    // A tap that acts on a control here is swallowed: it must not also press
    // what lies under the panel (play, more games).
    if (popupTouchBlocked || !touch) return false;
    pb::Vec2 p = touch->getLocation();
    if (isSceneTouchEnable()) {
        // A picture still fading in or out is below 251 and does not count, so the tap falls
        // through to the later tests.
        bool adUp = ad && ad->isVisible() && ad->getOpacity() >= 251;
        if (adUp && hitIn(ad, adCross, p)) {
            closePicture(false);
            return true;
        }
        if (adUp && hitIn(ad->getParent(), ad, p)) {
            // Returning false leaves the early tap to the title or menu beneath.
            if (pictureTapBlocked) return false;
            closePicture(true);
            return true;
        }
        if (!exitPanelOpen) {
            if (shown(newImg) && !policyShown && newImg && hitIn(newImg->getParent(), newImg, p)) {
                disableSceneTouch();
                // The frame on show picks the id, so the tap opens the app the player sees at that
                // moment.
                openStorePage(newAppIds[thumbFrame & 3]);
                MAINAD_LATER(0.5, me->enableSceneTouch(); if (me->menu) me->menu->setEnabled(true));
                return true;
            }
            if (shown(privacyBtn) && hitIn(privacyBtn->getParent(), privacyBtn, p)) {
                disableSceneTouch();
                // Hiding the button is also the sign that the dialog is up: dialogUp below and
                // onKeyReleased both read it, so button and dialog must change together.
                setShown(privacyBtn, false);
                setShown(link, true);
                if (popupTimeline) popupTimeline->play("policyInComing", false);
                store()->setBoolForKey(key::isAdShowing, true);
                policyShown = true;
                MAINAD_LATER(0.5, me->enableSceneTouch(); if (me->menu) me->menu->setEnabled(true));
                return true;
            }
            bool dialogUp = privacyBtn && !privacyBtn->isVisible();
            if (dialogUp && (hitIn(modal, modalCross, p) || hitIn(modal, btnOk, p))) {
                disableSceneTouch();
                setShown(privacyBtn, true);
                setShown(link, false);
                policyShown = false;
                playPolicyOut();
                MAINAD_LATER(0.5, {
                    me->enableSceneTouch();
                    store()->setBoolForKey(key::isAdShowing, false);
                    if (me->menu) me->menu->setEnabled(true);
                });
                return true;
            }
            // Following the link closes the dialog as well, with touches back after 0.2 seconds
            // instead of 0.5.
            if (dialogUp && shown(link) && hitIn(modal, link, p)) {
                setShown(link, false);
                disableSceneTouch();
                openLink(GameConfig::getPrivacyPolicyUrl());
                MAINAD_LATER(0.2, {
                    me->enableSceneTouch();
                    if (me->menu) me->menu->setEnabled(true);
                    store()->setBoolForKey(key::isAdShowing, false);
                });
                policyShown = false;
                playPolicyOut();
                setShown(privacyBtn, true);
                return true;
            }
        }
    }
    // Outside the scene-touch check, so the exit panel's buttons still answer while scene touches
    // are off.
    if (exitPanelTouch(p)) return true;
    // Nothing under the open exit panel answers.
    return exitPanelOpen;
}

void mainAd::closePolicyByBack() {
    disableSceneTouch();
    setShown(privacyBtn, true);
    policyShown = false;
    setShown(link, false);
    playPolicyOut();
    MAINAD_LATER(0.5, {
        me->enableSceneTouch();
        store()->setBoolForKey(key::isAdShowing, false);
        if (me->menu) me->menu->setEnabled(true);
    });
}

// The dialog's way out. When it already rests above the screen it takes the
// last pose at once, so it never drops in and slides away again.
void mainAd::playPolicyOut() {
    if (!popupTimeline) return;
    // Must be read before play, which can move the dialog to the animation's first pose.
    bool away = modal && modal->getPositionY() >= 600;
    popupTimeline->play("policyOutGoing", false);
    if (away) popupTimeline->gotoFrameAndPause(popupTimeline->getAnimationInfo("policyOutGoing").endIndex);
}

// One press does one thing, in this order: close the picture, close the dialog when no pictures
// are ready, then open or close the exit panel. The last branch covers a pending policy with
// neither button nor picture, and runs at most once because it clears policyBackPending.
void mainAd::onKeyReleased(pb::KeyCode key, pb::Event*) {
    if (!exitpanel::isBackKey(key)) return;
    bool pictureReady = adPictureReady || thumbPictureReady;
    bool privacyHidden = privacyBtn && !privacyBtn->isVisible();
    if (ad && ad->isVisible() && ad->getOpacity() >= 251 && pictureReady) {
        closePicture(false);
    } else if (privacyHidden && !pictureReady && !policyClosedByBack) {
        policyClosedByBack = true;
        closePolicyByBack();
    } else if (shown(privacyBtn) || pictureReady || !policyBackPending) {
        if (!panel.root) return;
        if (exitPanelOpen) {
            closePanel("", true);
        } else {
            // While policyShown is set, this press only clears it and sends the dialog out; the
            // next press opens the exit panel.
            if (!policyShown) {
                openPanel();
                store()->setBoolForKey(key::isAdShowing, true);
            }
            setShown(privacyBtn, true);
            policyShown = false;
            playPolicyOut();
            if (menu) menu->setEnabled(false);
        }
    } else {
        policyBackPending = false;
        policyClosedByBack = true;
        closePolicyByBack();
    }
}

void mainAd::onEnterTransitionDidFinish() { pb::Layer::onEnterTransitionDidFinish(); }

void mainAd::onExit() {
    // The weak pointer guards only against a destroyed layer; one that has left the scene but is
    // still held would otherwise go on answering the back key.
    exitpanel::dropKeyListener(keyListener);
    pb::Layer::onExit();
}

void mainAd::exitEventHandler() {}
