#include "game/scenes/ActivityRegistry.h"

#include <array>

#include "engine/scene/Scene.h"
#include "game/scenes/ComingSoon.h"

// Activities whose class exists are found here; the others show the
// placeholder until their files land.
#if __has_include("game/activities/GamePlayScene1.h")
#include "game/activities/GamePlayScene1.h"
#define TT_ACT1 &GamePlayScene1::createScene
#else
#define TT_ACT1 nullptr
#endif
#if __has_include("game/activities/GamePlaySceneDressUp1.h")
#include "game/activities/GamePlaySceneDressUp1.h"
#define TT_ACT2 &GamePlaySceneDressUp1::createScene
#else
#define TT_ACT2 nullptr
#endif
#if __has_include("game/activities/GamePlaySceneShopping.h")
#include "game/activities/GamePlaySceneShopping.h"
#define TT_ACT3 &GamePlaySceneShopping::createScene
#else
#define TT_ACT3 nullptr
#endif
#if __has_include("game/activities/GamePlayScenePizza.h")
#include "game/activities/GamePlayScenePizza.h"
#define TT_ACT4 &GamePlayScenePizza::createScene
#else
#define TT_ACT4 nullptr
#endif
#if __has_include("game/activities/GamePlaySceneCupCake.h")
#include "game/activities/GamePlaySceneCupCake.h"
#define TT_ACT5 &GamePlaySceneCupCake::createScene
#else
#define TT_ACT5 nullptr
#endif
#if __has_include("game/activities/GamePlaySceneMakingSegg.h")
#include "game/activities/GamePlaySceneMakingSegg.h"
#define TT_ACT6 &GamePlaySceneMakingSegg::createScene
#else
#define TT_ACT6 nullptr
#endif
#if __has_include("game/activities/GamePlaySceneIceCream.h")
#include "game/activities/GamePlaySceneIceCream.h"
#define TT_ACT7 &GamePlaySceneIceCream::createScene
#else
#define TT_ACT7 nullptr
#endif
#if __has_include("game/activities/GamePlaySceneParty.h")
#include "game/activities/GamePlaySceneParty.h"
#define TT_ACT8 &GamePlaySceneParty::createScene
#else
#define TT_ACT8 nullptr
#endif
#if __has_include("game/activities/GamePlaySceneDishWash.h")
#include "game/activities/GamePlaySceneDishWash.h"
#define TT_ACT9 &GamePlaySceneDishWash::createScene
#else
#define TT_ACT9 nullptr
#endif
#if __has_include("game/activities/GamePlaySceneSleep.h")
#include "game/activities/GamePlaySceneSleep.h"
#define TT_ACT10 &GamePlaySceneSleep::createScene
#else
#define TT_ACT10 nullptr
#endif

namespace activity {
namespace {

using BuiltIn = pb::Scene* (*)();

std::array<SceneFactory, 10> builtIns() {
    const BuiltIn builtIn[10] = {TT_ACT1, TT_ACT2, TT_ACT3, TT_ACT4, TT_ACT5,
                                 TT_ACT6, TT_ACT7, TT_ACT8, TT_ACT9, TT_ACT10};
    std::array<SceneFactory, 10> r;
    for (int i = 0; i < 10; ++i)
        if (builtIn[i]) r[i] = builtIn[i];
    return r;
}

std::array<SceneFactory, 10>& table() {
    static std::array<SceneFactory, 10> t = builtIns();
    return t;
}

}  // namespace

void registerActivity(int n, SceneFactory factory) {
    if (!isActivityNumber(n)) return;
    table()[n - 1] = std::move(factory);
}

void resetActivities() { table() = builtIns(); }

bool hasActivity(int n) { return isActivityNumber(n) && static_cast<bool>(table()[n - 1]); }

pb::Scene* createActivityScene(int n) {
    if (!isActivityNumber(n)) return nullptr;
    if (const auto& f = table()[n - 1]) {
        if (pb::Scene* s = f()) return s;
    }
    return ComingSoon::createScene(n);
}

}  // namespace activity
