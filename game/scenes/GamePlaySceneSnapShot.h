/*
 * Declares a layer that is complete after init and then waits for one of two menu items, both
 * handled in eventHandler.
 */
#pragma once
// Photo scene: the last capture full-screen with a home and a replay button.
#include "game/ads/loadAd.h"

namespace pb {
class Scene;
class Sprite;
class Menu;
class MenuItemImage;
class Ref;
}  // namespace pb

class GamePlaySceneSnapShot : public loadAd {
public:
    static pb::Scene* createScene();
    static GamePlaySceneSnapShot* create();
    bool init() override;
    void onEnterTransitionDidFinish() override;
    void eventHandler(pb::Ref* sender);

    // Relative to the writable path; whatever saves the capture must use this same name, or init
    // finds no photo.
    static constexpr const char* kCaptureFile = "GalleryImageName.png";

    pb::MenuItemImage* getHomeItem() const { return homeItem; }
    pb::MenuItemImage* getReplayItem() const { return replayItem; }
    pb::Menu* getButtonsMenu() const { return buttonsMenu; }
    pb::Sprite* getPhoto() const { return photo; }

private:
    pb::MenuItemImage* homeItem = nullptr;
    pb::MenuItemImage* replayItem = nullptr;
    pb::Menu* buttonsMenu = nullptr;
    // Null after init when the capture is missing or has no size, so users of getPhoto must test
    // it.
    pb::Sprite* photo = nullptr;
    pb::Node* exitMenuLayer = nullptr;
};
