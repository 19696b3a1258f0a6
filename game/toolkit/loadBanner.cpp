/*
 * Makes room for a banner by squeezing a scene layer vertically, or asks for a banner when no
 * height is known. The flag under key::scaleY picks the path: when set, the layer is scaled at
 * once from the stored height; otherwise the layer is kept in bannerLayer and setScale sends a
 * request and registers the reply handler. setSceneScale takes the second path only if
 * key::bannerAllowed is set, loadBannerAd in any case.
 */
#include "game/toolkit/loadBanner.h"

#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/renderer/GLView.h"
#include "engine/scene/Director.h"
#include "game/ads/NDKHelper.h"
#include "game/app/StoredSettings.h"

loadBanner::loadBanner() = default;

loadBanner::~loadBanner() { bannerLayer = nullptr; }

namespace {
// Screen height in device pixels: with exact fit, view scale × design height.
int deviceSceneHeight() {
    auto* director = pb::Director::getInstance();
    auto* view = director->getOpenGLView();
    float scaleY = view ? view->getScaleY() : 1.0f;
    return static_cast<int>(scaleY * director->getWinSizeInPixels().height);
}
}  // namespace

void loadBanner::setSceneScale(pb::Layer* layer) {
    auto* store = pb::KeyValueStore::getInstance();
    bool scaleY = store->getBoolForKey(key::scaleY, false);
    bool bannerAllowed = store->getBoolForKey(key::bannerAllowed, false);
    if (scaleY) {
        SendMessageWithParams("showAd", nullptr);
        int height = deviceSceneHeight();
        float banner = static_cast<float>(store->getIntegerForKey(key::adData, 0));
        // A 96 px banner on a 640 px screen gives 1 - 96 / 640 = 0.85. The height test keeps a
        // zero height out of the division.
        float scale = height > 0 ? 1.0f - banner / static_cast<float>(height) : 1.0f;
        // A reported height near or beyond the screen's must not shrink the
        // game away: at least half the screen stays the game's.
        if (scale < kMinSceneScale) {
            static bool logged = false;
            if (!logged) {
                pb::log("banner of %.0f px on a %d px screen: scene scale held at %.1f", banner, height,
                        static_cast<double>(kMinSceneScale));
                logged = true;
            }
            scale = kMinSceneScale;
        }
        // A negative stored height would give more than 1 and stretch the layer.
        if (scale > 1.0f) scale = 1.0f;
        pb::log("ad size form java %f", banner);
        pb::log("device scene height %d", height);
        pb::log("scale of scene %f", scale);
        if (layer) {
            // Scaling about the bottom-left corner keeps the lower edge in place, so the freed
            // strip lies at the top.
            layer->setAnchorPoint(pb::Vec2(0, 0));
            layer->setScaleY(scale);
        }
    } else if (bannerAllowed) {
        // Must be set before setScale, which reads it to choose the handler's target.
        bannerLayer = layer;
        setScale();
    }
}

void loadBanner::loadBannerAd(pb::Layer* layer) {
    if (pb::KeyValueStore::getInstance()->getBoolForKey(key::scaleY, false)) {
        setSceneScale(layer);
    } else {
        bannerLayer = layer;
        setScale();
    }
}

void loadBanner::setScale() {
    auto* params = pb::Dictionary::create();
    params->setObject(pb::String::create("loadADMob"), "bundleid");
    SendMessageWithParams("loadAdMobBanner", params);
    NDKHelper::RemoveSelectorsInGroup("bannerSel");
    // The handler is a loadBanner member: only a loadBanner may be its target.
    pb::Ref* target = dynamic_cast<loadBanner*>(bannerLayer);
    NDKHelper::AddSelector("bannerSel", "returnFromBanner", ndk_selector(loadBanner::returnFromBanner),
                           target ? target : this);
}

void loadBanner::stretchBack(pb::Layer* layer) {
    if (layer) layer->setScaleY(1.0f);
}

void loadBanner::returnFromBanner(pb::Node*, pb::Ref*) {}
