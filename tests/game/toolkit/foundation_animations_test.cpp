// Scene runner, touch gate, looping helpers, geometry and the sound mix-in.
#include "game/toolkit/Animations.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"
#include "game/FoundationFixture.h"

using namespace tt::test;

namespace {

// Exercises the Animations and Music mix-ins on small layers and checks what their helpers leave
// behind in the node tree, the stored settings, the audio singleton or the trace. The Animations
// tests take their layer from layer(), which attaches it to the fixture's scene, then call a
// helper and read the result, advancing the director with step() or runTo() where time matters.
// The touch gate and the music setting are shared between layers, so the order of creation and
// calls matters in those tests.
class Anim : public Animations {
public:
    PB_CREATE_FUNC(Anim)
};

class Sound : public pb::Layer, public Music {
public:
    PB_CREATE_FUNC(Sound)
};

class Helpers : public GameFixture {
protected:
    Anim* layer() {
        auto* a = Anim::create();
        scene->addChild(a);
        return a;
    }
};

}  // namespace

TEST_F(Helpers, NewLayerReopensTheSharedTouchGate) {
    auto* a = layer();
    a->disableSceneTouch();
    EXPECT_FALSE(a->isSceneTouchEnable());
    // Nothing is called on the first layer from here on: creating the second one is enough to open
    // the gate for both, so the flag is not kept per layer.
    auto* popup = layer();
    EXPECT_TRUE(a->isSceneTouchEnable());
    EXPECT_TRUE(popup->isSceneTouchEnable());
}

TEST_F(Helpers, BothSceneRunnersFadeForHalfASecond) {
    for (int which = 0; which < 2; ++which) {
        auto* a = layer();
        auto* next = pb::Scene::create();
        if (which == 0)
            a->runScene(next);
        else
            a->runWithInterScene(next);
        // The scene change shows after one step, and until the fade ends the running scene is the
        // transition that wraps the target, not the target itself.
        step(1);
        auto* fade = dynamic_cast<pb::TransitionFade*>(director()->getRunningScene());
        ASSERT_NE(fade, nullptr) << which;
        EXPECT_NEAR(fade->getDuration(), 0.5, 1e-9);
        EXPECT_EQ(fade->getInScene(), next);
        runTo(director()->getTotalTime() + 0.6);
        EXPECT_EQ(director()->getRunningScene(), next);
        // layer() adds to scene, so the second round has to start from the scene that is running
        // now.
        scene = next;
    }
}

TEST_F(Helpers, ScaleUpDownCycleLastsOnePointTwoSeconds) {
    auto* a = layer();
    auto* n = pb::Node::create();
    a->addChild(n);
    a->scaleUpDown(n, 0.3f, 1.1f, 1.0f);
    double start = director()->getTotalTime();
    // The eased cycle passes through scale A and comes back to B at its end.
    float peak = 0;
    while (director()->getTotalTime() < start + 1.2 - 1e-6) {
        step(1);
        peak = std::max(peak, n->getScaleX());
    }
    EXPECT_NEAR(peak, 1.1f, 0.02f);
    EXPECT_NEAR(n->getScaleX(), 1.0f, 1e-3);
    runTo(start + 1.2 + 0.6);
    EXPECT_GT(n->getScaleX(), 1.0f);  // second cycle under way
}

TEST_F(Helpers, ShakeNodeMovesUpAndBackForeverAndLoopsAddUp) {
    auto* a = layer();
    auto* n = pb::Node::create();
    n->setPosition(100, 100);
    a->addChild(n);
    auto* m = pb::Node::create();
    a->addChild(m);
    a->shakeNode(n, 0, 7, 0.25f);
    a->shakeNode(m, 0, 7, 0.25f);
    a->shakeNode(m, 0, 7, 0.25f);  // a second loop adds to the first
    double start = director()->getTotalTime();
    // 0.25 s is seven and a half frames: the top is passed between two frames,
    // while every 0.5 s the node is back exactly.
    for (int cycle = 1; cycle <= 6; ++cycle) {
        float top = 0, topM = 0;
        while (director()->getTotalTime() + 1e-6 < start + 0.5 * cycle) {
            step(1);
            top = std::max(top, n->getPositionY());
            topM = std::max(topM, m->getPositionY());
        }
        EXPECT_NEAR(n->getPositionY(), 100, 0.01) << cycle;
        EXPECT_NEAR(m->getPositionY(), 0, 0.02) << cycle;
        // At an even speed, frame 7 of the 7.5-frame rise is at 7 × 7 / 7.5 ≈ 6.53, so the highest
        // sample lies above 106.4 without reaching 107. With two loops on m the same frame gives
        // about 13.07, above 12.9.
        EXPECT_GT(top, 106.4f) << cycle;
        EXPECT_LE(top, 107.001f) << cycle;
        EXPECT_GT(topM, 12.9f) << cycle;
        EXPECT_LE(topM, 14.001f) << cycle;
    }
    a->reSetNode(m);
    EXPECT_EQ(m->getNumberOfRunningActions(), 1u);  // only the instant tint
    step(2);
    EXPECT_EQ(m->getNumberOfRunningActions(), 0u);
}

TEST_F(Helpers, QuadrantAndAngleTables) {
    auto* a = layer();
    pb::Vec2 q(100, 100);
    struct Q {
        pb::Vec2 p;
        int quadrant;
    } quads[] = {{{50, 50}, 1}, {{150, 50}, 2}, {{150, 150}, 3}, {{50, 150}, 4}, {{100, 100}, 0}, {{100, 50}, 0}, {{50, 100}, 0}};
    // A point that shares x or y with the reference point belongs to no quadrant and gives 0, as
    // {100, 50} does.
    for (auto& c : quads) EXPECT_EQ(a->getQuardent(c.p, q), c.quadrant) << c.p.x << "," << c.p.y;

    struct A {
        pb::Vec2 p;
        float angle;
    } angles[] = {{{580, 420}, 45 + 90 + 180}, {{380, 420}, 540 - 135}, {{380, 220}, 135}, {{580, 220}, -135},
                  {{480, 500}, 0}, {{700, 320}, 0}};
    // The four diagonal points lie around 480, 320, and their angles are not brought into 0 to
    // 360: {380, 420} gives 405 and {580, 220} gives -135. A point level with that centre or
    // straight above it gives 0.
    for (auto& c : angles) EXPECT_NEAR(a->getAngle(c.p), c.angle, 1e-3) << c.p.x << "," << c.p.y;
}

TEST_F(Helpers, RandomPointIsBoundedAndFallsBackToTheCentre) {
    auto* a = layer();
    auto* s = pb::Sprite::create();
    s->setContentSize(pb::Size(100, 80));
    s->setPosition(300, 200);
    a->addChild(s);
    // The sprite has no texture, so its size was set by hand. The box is 250 to 350 by 160 to 240
    // in the parent's space, which is also the space of the returned points.
    pb::Rect box = s->getBoundingBox();
    // Logic-only view: the box stands for the opaque pixels.
    for (int i = 0; i < 50; ++i) {
        pb::Vec2 p = a->randomPoint(s);
        EXPECT_TRUE(box.containsPoint(p)) << p.x << "," << p.y;
    }
    // No content at all: no endless loop, the box's centre.
    auto* empty = pb::Sprite::create();
    empty->setPosition(10, 20);
    a->addChild(empty);
    EXPECT_EQ(a->randomPoint(empty), pb::Vec2(10, 20));
}

TEST_F(Helpers, RandomExpressionPlaysAboutOneTimeInThree) {
    auto* a = layer();
    srand48(12345);
    int runs = 300;
    for (int i = 0; i < runs; ++i) a->playRandomExpression(a);
    runTo(director()->getTotalTime() + 1.2);
    // Counted as started (traced), not as still playing: short ones end meanwhile.
    pb::Trace::close();
    std::ifstream in(dir + "trace.jsonl");
    int played = 0;
    for (std::string line; std::getline(in, line);)
        played += line.find("\"event\":\"sound\"") != std::string::npos &&
                  line.find("\"file\":\"sounds/ex_") != std::string::npos;
    // One in three of 300 runs is 100; the limits of 60 and 150 leave room for chance but still
    // fail a helper that plays every time or hardly ever.
    EXPECT_GT(played, runs / 5);
    EXPECT_LT(played, runs / 2);
}

TEST_F(Helpers, SoundButtonTogglesTheMusicAndEffectsStillPlay) {
    StoredSettings::writePolicyStartValues();
    auto* s = Sound::create();
    scene->addChild(s);
    s->showSoundBtn();  // before the button exists: nothing
    s->hideSoundBtn();
    EXPECT_EQ(s->getSoundMenu(), nullptr);
    s->playbackGroundMusic("sounds/bg.mp3");
    auto* audio = pb::SimpleAudio::getInstance();
    EXPECT_EQ(audio->getBackgroundMusicFile(), "sounds/bg.mp3");
    s->addSoundButton(632, 50, s);
    ASSERT_NE(s->getSoundItem(), nullptr);
    EXPECT_EQ(s->getSoundItem()->getPosition(), pb::Vec2(632, 50));
    EXPECT_EQ(s->getSoundMenu()->getLocalZOrder(), 2);

    s->menuSoundCallback(s->getSoundItem());
    // The default passed here is the opposite of the expected value, so a key that was never
    // written fails the check instead of passing by chance.
    EXPECT_FALSE(store()->getBoolForKey(key::soundState, true));
    EXPECT_EQ(audio->getBackgroundMusicVolume(), 0.0f);
    EXPECT_EQ(audio->getBackgroundMusicFile(), "sounds/bg.mp3");  // muted, still running
    s->stopbackGroundMusic();  // music off: leaves the muted track alone
    EXPECT_EQ(audio->getBackgroundMusicFile(), "sounds/bg.mp3");
    EXPECT_NE(s->playEffect("sounds/nice.mp3"), 0u);

    // A scene made while the music is off starts muted.
    auto* later = Sound::create();
    scene->addChild(later);
    EXPECT_FALSE(later->isSoundOn());

    s->toggleSound();
    EXPECT_TRUE(store()->getBoolForKey(key::soundState, false));
    EXPECT_EQ(audio->getBackgroundMusicVolume(), 1.0f);
}
