/*
 * Shows the saved capture stretched over the whole window, with buttons for the main menu and for
 * replaying. init builds all of it and copes with a capture that cannot be used; a burst of stars
 * follows when the transition has ended. Both buttons report to eventHandler, which tells them
 * apart by the sender and changes the scene. The drawing order is photo 0, stars 3, tab 4, buttons
 * 5 and exit menu 30.
 */
#include "game/scenes/GamePlaySceneSnapShot.h"

#include "engine/base/Log.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "game/ads/exitMenu.h"
#include "game/scenes/ActivityRegistry.h"
#include "game/scenes/MainMenu.h"
#include "game/scenes/SceneUtil.h"

pb::Scene* GamePlaySceneSnapShot::createScene() {
    auto* scene = pb::Scene::create();
    auto* layer = GamePlaySceneSnapShot::create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

GamePlaySceneSnapShot* GamePlaySceneSnapShot::create() { return pb::createObject<GamePlaySceneSnapShot>(); }

bool GamePlaySceneSnapShot::init() {
    if (!loadAd::init()) return false;
    // One handler serves both items. It captures this, which holds because the items are children
    // of this layer's menu.
    auto handler = [this](pb::Ref* sender) { eventHandler(sender); };

    homeItem = pb::MenuItemImage::create("home.png", "home.png", handler);
    if (homeItem) {
        homeItem->setPosition(84, 290);
        scaleUpDown(homeItem, 0.3f, 1.1f, 1.0f);
    }
    replayItem = pb::MenuItemImage::create("retry.png", "replay.png", handler);
    if (replayItem) {
        replayItem->setPosition(84, 150);
        replayItem->setVisible(true);
        scaleUpDown(replayItem, 0.3f, 1.1f, 1.0f);
    }
    // A wooden tab behind the two buttons, so they sit on the frame rather than on the picture.
    if (auto* tab = pb::Sprite::create("photoTab.png")) {
        tab->setPosition(84, 220);
        addChild(tab, 4);
    }
    buttonsMenu = pb::Menu::create();
    if (homeItem) buttonsMenu->addChild(homeItem);
    if (replayItem) buttonsMenu->addChild(replayItem);
    // With the menu at the origin, the item positions above are layer coordinates and line up with
    // the tab at x 84.
    buttonsMenu->setPosition(0, 0);
    addChild(buttonsMenu, 5);

    // A missing or unreadable capture leaves only the buttons on screen.
    std::string path = pb::FileUtils::getInstance()->getWritablePath() + kCaptureFile;
    photo = pb::FileUtils::getInstance()->isFileExist(path) ? pb::Sprite::create(path) : nullptr;
    // A sprite without width or height is refused, because its size is the divisor in the scaling
    // below.
    if (photo && photo->getBoundingBox().size.width > 0 && photo->getBoundingBox().size.height > 0) {
        photo->setPosition(0, 0);
        photo->setAnchorPoint(pb::Vec2(0, 0));
        addChild(photo, 0);
        // Window size in pixels is the design size (content scale 1), so the
        // picture covers 960 x 640 points whatever the capture's pixel size.
        pb::Size px = pb::Director::getInstance()->getWinSizeInPixels();
        // Read before a scale is set, so it is the picture's own size. For a window of 960 x 640,
        // a capture of 1920 x 1280 gets 0.5 both ways, while one of 1280 x 640 gets 0.75 and 1.0:
        // the sides scale separately and the proportions may change.
        pb::Rect box = photo->getBoundingBox();
        photo->setScaleX(px.width / box.size.width);
        photo->setScaleY(px.height / box.size.height);
    } else {
        pb::log("photo scene: capture %s missing or unreadable", path.c_str());
        // Also drops a sprite that was created but has no size, so a non-null photo means one that
        // is on screen.
        photo = nullptr;
    }

    // Comes after this scene's sprites are made, so their textures count as used and stay; run
    // earlier, it could discard a picture that is about to be needed.
    pb::TextureCache::getInstance()->removeUnusedTextures();

    if (auto* exitLayer = exitMenu::createExitMenu(nullptr, this)) {
        exitMenuLayer = exitLayer;
        exitLayer->setGlobalZOrder(10);
        addChild(exitLayer, 30);
    }
    return true;
}

void GamePlaySceneSnapShot::onEnterTransitionDidFinish() {
    loadAd::onEnterTransitionDidFinish();
    // The photo arrives with a burst of stars, under the buttons.
    if (auto* burst = pb::ParticleSystem::create("particles/onPodium.plist")) {
        burst->setPosition(480, 240);
        addChild(burst, 3);
    }
}

// Old effects stop before the selection sound starts, so the new sound is not cut off. The tapped
// item is then disabled, which keeps a second tap during the change from starting another scene.
void GamePlaySceneSnapShot::eventHandler(pb::Ref* sender) {
    stopAllEffect();
    playEffect("sounds/selection.mp3");
    if (sender == homeItem) {
        homeItem->setEnabled(false);
        shell::removeAllListeners();
        runScene(MainMenu::createScene());
    } else if (sender == replayItem) {
        replayItem->setEnabled(false);
        shell::removeAllListeners();
        // The number is fixed: replay opens activity 10, whichever scene led here.
        runScene(activity::createActivityScene(10));
    }
}
