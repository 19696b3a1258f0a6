/*
 * Opens a launch with an empty layer that stores the start values in init and replaces itself with
 * the splash scene shortly after its own transition ends.
 */
#include "game/scenes/Policy.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "game/app/StoredSettings.h"
#include "game/scenes/Splash.h"

pb::Scene* Policy::createScene() {
    auto* scene = pb::Scene::create();
    auto* layer = Policy::create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

Policy* Policy::create() { return pb::createObject<Policy>(); }

bool Policy::init() {
    if (!loadAd::init()) return false;
    pb::TextureCache::getInstance()->retireAllTextures();
    // Every reader after this point sees this launch's start values.
    StoredSettings::writePolicyStartValues();
    return true;
}

void Policy::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    // The 0.4 seconds run from the end of the transition, so these start values are stored before
    // Splash::init writes its own.
    runAction(pb::Sequence::create(pb::DelayTime::create(kWait),
                                   pb::CallFunc::create([this] { runScene(Splash::createScene()); }), nullptr));
}
