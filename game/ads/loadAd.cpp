#include "game/ads/loadAd.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/scene/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "game/ads/NDKHelper.h"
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

void loadAd::loadInterAd(pb::Layer* layer, pb::Menu* menu) {
    adLayer = layer;
    adMenu = menu;
    showImage();
}

void loadAd::showImage() {
    if (!adLayer) return;
    auto* store = pb::KeyValueStore::getInstance();

    adOverlay = pb::Sprite::create("Adloading/bg.png");
    if (!adOverlay) {
        pb::log("ad overlay: Adloading/bg.png missing");
        return;
    }
    adOverlay->setAnchorPoint(pb::Vec2(0, 0));
    adOverlay->setPosition(pb::Vec2(0, 0));
    adLayer->addChild(adOverlay, 9);
    if (adMenu) adMenu->setEnabled(false);

    pb::Size visible = pb::Director::getInstance()->getVisibleSize();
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
        adBar->setMidpoint(pb::Vec2(0, 0.5f));
        adBar->setPercentage(0);
        adOverlay->addChild(adBar, 2);
    }

    NDKHelper::RemoveSelectorsInGroup("AdSelectors");
    NDKHelper::AddSelector("AdSelectors", "returnFromAD", ndk_selector(loadAd::returnFromAD), selectorTarget());
    SendMessageWithParams("requestAdMobInterstitial", admobParams());

    int useCase = store->getIntegerForKey(key::useCase, 2);
    int load = store->getIntegerForKey(key::load, 5);
    int show = store->getIntegerForKey(key::show, 1);
    // Stored values come from the promotion server: keep the waits sane.
    if (load < 0) load = 0;
    if (show < 0) show = 0;

    pb::WeakPtr<loadAd> self(this);
    pb::WeakPtr<pb::Node> overlay(adOverlay);
    auto stepA = [self] { if (auto* me = self.get()) me->overlayDoneA(); };
    auto stepC = [self, overlay] {
        auto* me = self.get();
        if (!me) return;
        // Only the overlay this sequence put up.
        if (pb::Node* o = overlay.get()) {
            if (o == me->adOverlay) me->overlayDoneC();
            else o->removeFromParentAndCleanup(true);
        }
    };

    if (useCase == 1 || useCase == 2) {
        if (adBar) {
            adBar->runAction(pb::Sequence::create(
                pb::DelayTime::create(1.0), pb::ProgressTo::create(static_cast<double>(load), 100.0f),
                pb::CallFunc::create(stepA),
                pb::CallFunc::create([self] { if (auto* me = self.get()) me->overlayDoneB("i am back form hell"); }),
                pb::DelayTime::create(0.2), pb::CallFunc::create(stepC), nullptr));
        }
        adLayer->runAction(pb::Sequence::create(pb::DelayTime::create(static_cast<double>(show) + 1.0),
                                                pb::CallFunc::create([self] { if (auto* me = self.get()) me->showStep(); }),
                                                nullptr));
    } else if (useCase == 3) {
        adLayer->runAction(pb::Sequence::create(
            pb::DelayTime::create(0.2), pb::CallFunc::create([self] { if (auto* me = self.get()) me->showStep(); }),
            pb::DelayTime::create(0.2), pb::CallFunc::create(stepA),
            pb::CallFunc::create([self] { if (auto* me = self.get()) me->overlayDoneB("i am back form another hell"); }),
            pb::CallFunc::create(stepC), nullptr));
    }
}

// The selectors are loadAd members: only a loadAd may be their target.
pb::Ref* loadAd::selectorTarget() {
    if (auto* target = dynamic_cast<loadAd*>(adLayer)) return target;
    return this;
}

void loadAd::showStep() {
    NDKHelper::RemoveSelectorsInGroup("AdSelectors");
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
    if (adOverlay) adOverlay->removeFromParentAndCleanup(true);
    adOverlay = nullptr;
    adStrip = nullptr;
    adBar = nullptr;
    if (adMenu) adMenu->setEnabled(true);
}

void loadAd::returnFromAD(pb::Node*, pb::Ref*) { pb::log("i am called returnFromAD"); }

void loadAd::onCloseReturn(pb::Node*, pb::Ref*) {
    pb::log("i am called onCloseReturn");
    if (adBar) adBar->stopAllActions();
    setSceneScale(adLayer);
    pb::KeyValueStore::getInstance()->setBoolForKey(key::isOnLoading, false);
    overlayDoneC();
}
