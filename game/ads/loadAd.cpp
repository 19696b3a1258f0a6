/*
 * Covers a layer with a loading overlay and, while it is up, asks the platform side for an
 * interstitial through NDKHelper messages. loadInterAd keeps the layer and menu and calls
 * showImage, which applies the spacing rule, builds the overlay and starts the timed steps chosen
 * by the stored useCase. showStep asks for the ad; overlayDoneA, B and C then undo the overlay in
 * that order, unless onCloseReturn ends it earlier. The time of the last interstitial is shared by
 * all instances, and the stored isOnLoading flag tells exitMenu that an overlay is up.
 */
#include "game/ads/loadAd.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "game/ads/NDKHelper.h"
#include "game/app/GameConfig.h"
#include "game/app/StoredSettings.h"

namespace {
pb::Dictionary* admobParams() {
    auto* params = pb::Dictionary::create();
    params->setObject(pb::String::create("loadADMob"), "bundleid");
    return params;
}
}  // namespace

loadAd::loadAd() = default;
loadAd::~loadAd() = default;

// The menu may be null and is then left out; a null layer makes showImage return before it changes
// anything.
void loadAd::loadInterAd(pb::Layer* layer, pb::Menu* menu) {
    adLayer = layer;
    adMenu = menu;
    showImage();
}

namespace {
// Simulated time the last interstitial was shown; negative before the first.
double g_lastInterstitialAt = -1;
}  // namespace

// Back to "none shown yet", so the next interstitial is not held back by spacing.
void loadAd::resetInterstitialSpacing() { g_lastInterstitialAt = -1; }

loadAd::Timing loadAd::clampTiming(int load, int show) {
    // The stored numbers come from the promotion server. Keep the overlay
    // within the default sequence (1 + 5 + 0.2 s) and the show step inside it,
    // so no interstitial opens once the child is playing.
    Timing t;
    t.load = load < 0 ? 0 : (load > kMaxLoadSeconds ? kMaxLoadSeconds : load);
    t.show = show < 0 ? 0 : (show > kMaxShowSeconds ? kMaxShowSeconds : show);
    // Compared after both values are bounded. With load -3 and show 1, load becomes 0 first and
    // show follows to 0; against the raw load, show would turn negative.
    if (t.show > t.load) t.show = t.load;
    if (t.load != load || t.show != show)
        pb::log("ad timing: load %d show %d clamped to %d and %d", load, show, t.load, t.show);
    return t;
}

namespace {
// Too soon after the last interstitial for another one.
bool spacingSkips(double now, double spacing) {
    // A spacing of 0 switches the rule off. With spacing 60 and the last one at 100, a call at 159
    // is skipped and one at 160 goes ahead. A clock that reads less than the last time has started
    // over, so it does not block.
    return spacing > 0 && g_lastInterstitialAt >= 0 && now >= g_lastInterstitialAt &&
           now - g_lastInterstitialAt < spacing;
}
}  // namespace

void loadAd::prefetchOverlay() {
    // The same test as in showImage, so no pictures are loaded for an overlay that would be
    // skipped.
    if (spacingSkips(pb::Director::getInstance()->getTotalTime(), GameConfig::getMinSecondsBetweenInterstitials()))
        return;
    // In the order showImage asks for them.
    pb::TextureCache::getInstance()->prefetch({"Adloading/bg.png", "Adloading/strip.png", "Adloading/bar.png"});
}

void loadAd::showImage() {
    if (!adLayer) return;
    auto* store = pb::KeyValueStore::getInstance();

    double spacing = GameConfig::getMinSecondsBetweenInterstitials();
    double now = pb::Director::getInstance()->getTotalTime();
    // Tested before anything is touched, so a skipped call leaves menu, stored flag and scale as
    // they were.
    if (spacingSkips(now, spacing)) {
        pb::log("interstitial skipped: %.1f s since the last one (at least %.1f s apart)",
                now - g_lastInterstitialAt, spacing);
        return;
    }

    adOverlay = pb::Sprite::create("Adloading/bg.png");
    if (!adOverlay) {
        pb::log("ad overlay: Adloading/bg.png missing");
        return;
    }
    adOverlay->setAnchorPoint(pb::Vec2(0, 0));
    adOverlay->setPosition(pb::Vec2(0, 0));
    adLayer->addChild(adOverlay, 9);
    // Disabled once the overlay is known to exist; overlayDoneC enables it again. Done earlier, a
    // missing picture would leave the menu dead.
    if (adMenu) adMenu->setEnabled(false);

    pb::Size visible = pb::Director::getInstance()->getVisibleSize();
    // Centred, 34% of the height below the middle: an 800 by 500 view gives (400, 80).
    adBarPosition = pb::Vec2(visible.width * 0.5f, visible.height * 0.5f - visible.height * 34 / 100);
    store->setBoolForKey(key::isOnLoading, true);
    SendMessageWithParams("hideAd", nullptr);
    adLayer->setScaleY(1.0f);

    adStrip = pb::Sprite::create("Adloading/strip.png");
    if (adStrip) {
        adStrip->setPosition(adBarPosition);
        adOverlay->addChild(adStrip, 3);
    }
    adBar = pb::ProgressTimer::create(pb::Sprite::create("Adloading/bar.png"));
    if (adBar) {
        adBar->setType(pb::ProgressTimer::Type::BAR);
        adBar->setPosition(adBarPosition);
        adBar->setBarChangeRate(pb::Vec2(1, 0));
        // The midpoint at the left edge and a change rate on x alone make the bar fill from left
        // to right. It sits at depth 2, under the strip at 3.
        adBar->setMidpoint(pb::Vec2(0, 0.5f));
        adBar->setPercentage(0);
        adOverlay->addChild(adBar, 2);
    }

    // The group is emptied before each registration, here and in showStep, so a handler from an
    // earlier round does not answer this one.
    NDKHelper::RemoveSelectorsInGroup("AdSelectors");
    NDKHelper::AddSelector("AdSelectors", "returnFromAD", ndk_selector(loadAd::returnFromAD), selectorTarget());
    SendMessageWithParams("requestAdMobInterstitial", admobParams());

    // The defaults 2, 5 and 1 apply until a start list has stored its own numbers.
    int useCase = store->getIntegerForKey(key::useCase, 2);
    Timing timing = clampTiming(store->getIntegerForKey(key::load, 5), store->getIntegerForKey(key::show, 1));
    int load = timing.load;
    int show = timing.show;

    pb::WeakPtr<loadAd> self(this);
    // The steps run on the bar and the layer, which may outlast this object or this overlay, so
    // both are held weakly.
    pb::WeakPtr<pb::Node> overlay(adOverlay);
    auto stepA = [self] { if (auto* me = self.get()) me->overlayDoneA(); };
    auto stepC = [self, overlay] {
        auto* me = self.get();
        if (!me) return;
        // Only the overlay this sequence put up.
        if (pb::Node* o = overlay.get()) {
            // A second showImage may have replaced adOverlay in the meantime. This sequence then
            // removes its own sprite and leaves the newer overlay and the menu alone.
            if (o == me->adOverlay) me->overlayDoneC();
            else o->removeFromParentAndCleanup(true);
        }
    };

    if (useCase == 1 || useCase == 2) {
        if (adBar) {
            // With load 5 and show 1 the bar waits 1 s and fills until 6 s, when steps A and B
            // run; C follows at 6.2 s. showStep comes at 2 s.
            adBar->runAction(pb::Sequence::create(
                pb::DelayTime::create(1.0), pb::ProgressTo::create(static_cast<double>(load), 100.0f),
                pb::CallFunc::create(stepA),
                pb::CallFunc::create([self] { if (auto* me = self.get()) me->overlayDoneB("i am back form hell"); }),
                pb::DelayTime::create(0.2), pb::CallFunc::create(stepC), nullptr));
        }
        // Run on the layer, apart from the bar's sequence. Both start with the same 1 s, so show
        // not exceeding load keeps this step from falling after the bar is full.
        adLayer->runAction(pb::Sequence::create(pb::DelayTime::create(static_cast<double>(show) + 1.0),
                                                pb::CallFunc::create([self] { if (auto* me = self.get()) me->showStep(); }),
                                                nullptr));
    } else if (useCase == 3) {
        // The stored load and show play no part here: the ad is asked for at 0.2 s and the overlay
        // goes at 0.4 s.
        adLayer->runAction(pb::Sequence::create(
            pb::DelayTime::create(0.2), pb::CallFunc::create([self] { if (auto* me = self.get()) me->showStep(); }),
            pb::DelayTime::create(0.2), pb::CallFunc::create(stepA),
            pb::CallFunc::create([self] { if (auto* me = self.get()) me->overlayDoneB("i am back form another hell"); }),
            pb::CallFunc::create(stepC), nullptr));
    } else {
        // No interstitial in this mode: an overlay left up would cover the
        // game for the whole visit.
        pb::log("ad timing: useCase %d shows no interstitial", useCase);
        // Run directly, so the menu is enabled again before showImage returns.
        overlayDoneA();
        overlayDoneB("i am back form another hell");
        overlayDoneC();
    }
}

// The selectors are loadAd members: only a loadAd may be their target.
pb::Ref* loadAd::selectorTarget() {
    if (auto* target = dynamic_cast<loadAd*>(adLayer)) return target;
    return this;
}

void loadAd::showStep() {
    // Noted when the ad is asked for, so a useCase without an interstitial does not hold back the
    // next one.
    g_lastInterstitialAt = pb::Director::getInstance()->getTotalTime();
    NDKHelper::RemoveSelectorsInGroup("AdSelectors");
    // Takes the place of returnFromAD in the group: from here on the closing of the ad is what
    // matters.
    NDKHelper::AddSelector("AdSelectors", "onCloseReturn", ndk_selector(loadAd::onCloseReturn), selectorTarget());
    SendMessageWithParams("loadAdMobInterstitial", admobParams());
}

void loadAd::overlayDoneA() {
    pb::KeyValueStore::getInstance()->setBoolForKey(key::isOnLoading, false);
    SendMessageWithParams("showAd", nullptr);
}

void loadAd::overlayDoneB(const char* logLine) {
    setSceneScale(adLayer);
    pb::log("%s", logLine);
}

void loadAd::overlayDoneC() {
    // The strip and the bar are children of the overlay and go with it, so their pointers are
    // cleared too. A repeated call finds null and just enables the menu.
    if (adOverlay) adOverlay->removeFromParentAndCleanup(true);
    adOverlay = nullptr;
    adStrip = nullptr;
    adBar = nullptr;
    if (adMenu) adMenu->setEnabled(true);
}

void loadAd::returnFromAD(pb::Node*, pb::Ref*) { pb::log("i am called returnFromAD"); }

void loadAd::onCloseReturn(pb::Node*, pb::Ref*) {
    pb::log("i am called onCloseReturn");
    // Ends the bar's remaining steps so they do not run after this cleanup. It must come before
    // overlayDoneC, which clears adBar.
    if (adBar) adBar->stopAllActions();
    setSceneScale(adLayer);
    // Cleared here as well, because stopping the bar may have cancelled step A, which would have
    // done it.
    pb::KeyValueStore::getInstance()->setBoolForKey(key::isOnLoading, false);
    overlayDoneC();
}
