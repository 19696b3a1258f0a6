/*
 * Turns an activity number into a new scene through one table of factories shared by all callers.
 * The table starts with the built-in activities; registering and resetting change it in place, and
 * creation looks it up at call time, so a replacement affects only scenes made afterwards.
 */
#include "game/scenes/ActivityRegistry.h"

#include <array>

#include "engine/scene/Scene.h"
#include "game/activities/GamePlayScene1.h"
#include "game/activities/GamePlaySceneCupCake.h"
#include "game/activities/GamePlaySceneDishWash.h"
#include "game/activities/GamePlaySceneDressUp1.h"
#include "game/activities/GamePlaySceneIceCream.h"
#include "game/activities/GamePlaySceneMakingSegg.h"
#include "game/activities/GamePlaySceneParty.h"
#include "game/activities/GamePlayScenePizza.h"
#include "game/activities/GamePlaySceneShopping.h"
#include "game/activities/GamePlaySceneSleep.h"
#include "game/scenes/ComingSoon.h"

namespace activity {
namespace {

// The activities in their numbered order, 1 to 10.
std::array<SceneFactory, 10> builtIns() {
    // Position decides the number: entry 0 is activity 1 and entry 9 is activity 10, so reordering
    // this list renumbers the activities.
    return {&GamePlayScene1::createScene,        &GamePlaySceneDressUp1::createScene,
            &GamePlaySceneShopping::createScene, &GamePlayScenePizza::createScene,
            &GamePlaySceneCupCake::createScene,  &GamePlaySceneMakingSegg::createScene,
            &GamePlaySceneIceCream::createScene, &GamePlaySceneParty::createScene,
            &GamePlaySceneDishWash::createScene, &GamePlaySceneSleep::createScene};
}

std::array<SceneFactory, 10>& table() {
    // Built on the first call, so a registration made early still finds a filled table.
    static std::array<SceneFactory, 10> t = builtIns();
    return t;
}

}  // namespace

void registerActivity(int n, SceneFactory factory) {
    if (!isActivityNumber(n)) return;
    table()[n - 1] = std::move(factory);
}

void resetActivities() { table() = builtIns(); }

// The range test comes first and short-circuits, so number 0 never becomes index -1.
bool hasActivity(int n) { return isActivityNumber(n) && static_cast<bool>(table()[n - 1]); }

pb::Scene* createActivityScene(int n) {
    if (!isActivityNumber(n)) return nullptr;
    if (const auto& f = table()[n - 1]) {
        // A factory that returns null falls through to the placeholder, just like an empty slot.
        if (pb::Scene* s = f()) return s;
    }
    return ComingSoon::createScene(n);
}

}  // namespace activity
