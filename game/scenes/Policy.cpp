#include "game/scenes/Policy.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/platform/store/KeyValueStore.h"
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
    auto* store = pb::KeyValueStore::getInstance();
    store->setBoolForKey(key::scaleY, false);
    store->setIntegerForKey(key::adData, 0);
    store->setBoolForKey(key::soundState, true);
    store->setBoolForKey(key::effectState, true);
    store->setBoolForKey(key::firstStart, true);
    store->setBoolForKey(key::touchState, true);
    store->setBoolForKey(key::bannerAllowed, false);
    store->setIntegerForKey(key::useCase, 2);
    store->setIntegerForKey(key::load, 5);
    store->setIntegerForKey(key::show, 1);
    return true;
}

void Policy::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    runAction(pb::Sequence::create(pb::DelayTime::create(kWait),
                                   pb::CallFunc::create([this] { runScene(Splash::createScene()); }), nullptr));
}
