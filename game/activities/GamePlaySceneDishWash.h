#pragma once
// Activity 9, washing the dishes: nine dishes are soaped, rinsed, dried and put
// in the basket one after another, then moved from the basket onto the rack.
#include <string>

#include "engine/base/Math.h"
#include "game/ads/loadAd.h"
#include "game/toolkit/activity/ActivityFrame.h"

namespace pb {
class Node;
class Sprite;
class ParticleSystem;
class Timeline;
class PhysicsWorld;
class Touch;
class Event;
}  // namespace pb

class GamePlaySceneDishWash : public loadAd {
public:
    static pb::Scene* createScene();
    static GamePlaySceneDishWash* create(pb::PhysicsWorld* world);
    using loadAd::init;
    bool init(pb::PhysicsWorld* world);
    void setPhyWorld(pb::PhysicsWorld* world);
    void onScreenShot(bool succeeded, const std::string& path);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onTouchMoved(pb::Touch* touch, pb::Event* event);
    void onTouchEnded(pb::Touch* touch, pb::Event* event);

    // The characters' idle cycle is fixed by the layout's idle table; this one is unused here.
    void girlAnimations1() {}
    // Frame members this activity never calls (no item grid).
    void gridFun() {}
    void gridFunOut() {}
    void updateTexture(int cheer, const std::string& image, pb::Sprite* source, pb::Sprite* target, int extra) {
        frame.updateTexture(cheer, image, source, target, extra);
    }

    static constexpr int kDishes = 9;
    static constexpr int kSoapedOpacity = 250;  // "b0" at this opacity: the dish is soaped
    static constexpr int kDryOpacity = 4;       // "drops" below this: the dish is dry
    static constexpr int kRubSoundEvery = 30;   // scrub / towel sound every this many counted moves

    // ---- state (public so tests can watch the steps) -------------------
    activity::Frame frame;
    pb::Node* layoutRoot = nullptr;
    pb::Timeline* layoutTimeline = nullptr;
    pb::Node* girl1Node = nullptr;
    pb::Timeline* girl1Timeline = nullptr;
    pb::Node* boyNode = nullptr;
    pb::Timeline* boyTimeline = nullptr;
    pb::Node* carNode = nullptr;
    pb::Timeline* carTimeline = nullptr;

    pb::Node* basin = nullptr;         // "beason"
    pb::Sprite* basinDish = nullptr;   // "beason"/"dish0"
    pb::Sprite* dust = nullptr;
    pb::Sprite* bubbles[4] = {};       // "b0" … "b3"
    pb::Node* foam = nullptr;          // "Particle"
    pb::Sprite* drops = nullptr;
    pb::Node* sponge = nullptr;
    pb::Node* towel = nullptr;
    pb::Node* dishRect = nullptr;
    pb::Node* tapRect = nullptr;       // "nullRect"
    pb::Node* handTap = nullptr;       // "handPNul"
    pb::Vec2 handTapHome;              // where its bounce starts
    pb::Node* handToBasket = nullptr;  // "handPToBasket"
    pb::Node* handToRack = nullptr;    // "handPToRank"
    pb::Node* basket = nullptr;
    pb::Node* basketDish[kDishes] = {};  // "basket"/"dish0" … "dish8"
    pb::Node* rack = nullptr;            // "rank"
    pb::Node* rackDish[kDishes] = {};    // "0" … "8"

    int rubCounter = 0;
    // Per dish, the four things dragged: sponge (ready / held), towel, the
    // dish to the basket (basketReady / dishHeld), the dish to the rack.
    activity::Drag spongeDrag[kDishes];
    activity::Drag towelDrag[kDishes];
    activity::Drag dishDrag[kDishes];
    activity::Drag rackDrag[kDishes];
    bool tapReady[kDishes] = {};

    // Constant tables.
    static const pb::Vec2 kBasketSlot[kDishes];  // in "basket"'s space
    static const pb::Vec2 kRackSlot[kDishes];    // in the layout's space
    static const pb::Vec2 kSpongeHome, kTowelHome, kDishRest, kDishAway, kBasketEntry;

private:
    void rinse(int d);
    void scrub(int d, const pb::Vec2& p);
    void dry(int d, const pb::Vec2& p);
    void dragToBasket(int d, const pb::Vec2& p);
    void dragToRack(int d, const pb::Vec2& p);
    void nextDish(int d);
    void finish();
    pb::Vec2 into(pb::Node* space, const pb::Vec2& p) const;
};
