// Texture cache freshness and limits, progress bars, frame animations,
// particle systems and the fade transition, checked on screen where it matters.
#include "engine/renderer/TextureCache.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/renderer/RenderFixture.h"
#include "engine/actions/ActionInterval.h"
#include "engine/scene/Animation.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Transition.h"

using namespace pb;
using tt::test::near;
using tt::test::Px;

namespace {

using Nodes = tt::test::RenderTest;

// Tightly packed RGBA rows of one colour, w * h * 4 bytes. The size_t cast comes first so the
// product is not computed in int.
std::vector<uint8_t> fill(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> d(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < d.size(); i += 4) {
        d[i] = r; d[i + 1] = g; d[i + 2] = b; d[i + 3] = a;
    }
    return d;
}

// A cache entry is good only while its file is unchanged. After a rewrite the same name must give
// a new texture, while sprites made earlier go on drawing the old one.
TEST_F(Nodes, CacheReloadsAFileRewrittenOnDisk) {
    writePng("pic.png", 8, 8, fill(8, 8, 255, 0, 0));
    auto* cache = TextureCache::getInstance();
    Texture2D* a = cache->addImage("pic.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache->addImage("pic.png"), a) << "unchanged file: same texture";
    Sprite* old = Sprite::create("pic.png");
    old->setPosition(100, 100);
    scene->addChild(old);
    // Same size in bytes is likely; the modification time differs.
    writePng("pic.png", 8, 8, fill(8, 8, 0, 255, 0));
    // The second lookup must notice the rewrite by itself, as nothing here tells the cache to drop
    // the entry. The old sprite keeps the first texture alive, so the two pointers can be
    // compared.
    Texture2D* b = cache->addImage("pic.png");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    Sprite* fresh = Sprite::create("pic.png");
    fresh->setPosition(200, 100);
    scene->addChild(fresh);
    frame();
    EXPECT_EQ(px(100, 100), (Px{255, 0, 0, 255})) << "the old sprite keeps its texture";
    EXPECT_EQ(px(200, 100), (Px{0, 255, 0, 255}));
}

// Two ways of emptying the cache: removeUnusedTextures spares entries that something else still
// holds, while removeAllTextures drops every entry. In both cases a sprite's own hold keeps its
// texture drawable.
TEST_F(Nodes, RemoveUnusedKeepsWhatSpritesHold) {
    writePng("used.png", 8, 8, fill(8, 8, 0, 0, 255));
    writePng("unused.png", 8, 8, fill(8, 8, 9, 9, 9));
    auto* cache = TextureCache::getInstance();
    Sprite* s = Sprite::create("used.png");
    s->setPosition(100, 100);
    scene->addChild(s);
    cache->addImage("unused.png");
    ASSERT_EQ(cache->size(), 2u);
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->size(), 1u);
    EXPECT_NE(cache->getTextureForKey("used.png"), nullptr);
    cache->removeAllTextures();
    EXPECT_EQ(cache->size(), 0u);
    frame();
    EXPECT_EQ(px(100, 100), (Px{0, 0, 255, 255})) << "a live sprite's texture survives removeAll";
}

TEST_F(Nodes, OversizedAndBrokenPicturesAreRefused) {
    // One pixel over the limit in width only, so a single oversized side must be enough for
    // refusal.
    writePng("wide.png", Image::kMaxSide + 1, 1, fill(Image::kMaxSide + 1, 1, 1, 2, 3));
    std::ofstream(dir + "junk.png") << "not a png at all";
    // A truncated PNG: a valid header and half the data.
    writePng("whole.png", 64, 64, fill(64, 64, 5, 5, 5));
    // Half the file keeps the header readable, so the size check passes and the fault shows only
    // while the pixel data is decoded.
    std::filesystem::resize_file(dir + "whole.png", std::filesystem::file_size(dir + "whole.png") / 2);
    for (const char* name : {"wide.png", "junk.png", "whole.png", "absent.png"}) {
        EXPECT_EQ(TextureCache::getInstance()->addImage(name), nullptr) << name;
        Sprite* s = Sprite::create(name);
        // Sprite::create must still return a sprite for an unusable picture, with size 0 x 0,
        // although addImage returns null for the same name. Callers can then position it and add
        // it without a null check.
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->getContentSize(), Size(0, 0)) << name;
    }
    writePng("edge.png", Image::kMaxSide, 2, fill(Image::kMaxSide, 2, 1, 2, 3));
    EXPECT_NE(TextureCache::getInstance()->addImage("edge.png"), nullptr) << "the limit itself is allowed";
}

// Along an axis with change rate 1, the shown span starts at midpoint * (1 - p) and is p long, as
// fractions of the bar. With midpoint 1 and 25 % that is 0.75 to 1, or x 530..580 on the 200 pixel
// bar. An axis with rate 0 keeps its full extent.
TEST_F(Nodes, ProgressBarShowsThePercentageFromItsMidpoint) {
    // 100 x 20 bar, scaled 2x: 200 x 40 at (480, 320): x 380..580, y 300..340.
    auto make = [&](Vec2 mid, Vec2 rate, float pct, float y) {
        auto* bar = ProgressTimer::create(Sprite::createWithTexture(solid(255, 255, 255, 255, 100, 20)));
        bar->setType(ProgressTimer::Type::BAR);
        bar->setMidpoint(mid);
        bar->setBarChangeRate(rate);
        bar->setPercentage(pct);
        bar->setScale(2);
        bar->setPosition(480, y);
        scene->addChild(bar);
        return bar;
    };
    make(Vec2(0, 0.5f), Vec2(1, 0), 25, 100);  // left quarter: x 380..430
    make(Vec2(1, 0.5f), Vec2(1, 0), 25, 200);  // right quarter: x 530..580
    make(Vec2(0.5f, 0.5f), Vec2(1, 0), 50, 300);  // middle half: x 430..530
    make(Vec2(0.5f, 0), Vec2(0, 1), 50, 400);  // bottom half: y 380..400, full width
    frame();
    const Px W{255, 255, 255, 255}, K{0, 0, 0, 255};
    // Probes sit a few pixels to either side of each expected edge, such as 427 and 433 around
    // 430, so rounding at the edge itself cannot decide the result.
    EXPECT_EQ(px(382, 100), W);
    EXPECT_EQ(px(427, 100), W);
    EXPECT_EQ(px(433, 100), K);
    EXPECT_EQ(px(527, 200), K);
    EXPECT_EQ(px(533, 200), W);
    EXPECT_EQ(px(425, 300), K);
    EXPECT_EQ(px(435, 300), W);
    EXPECT_EQ(px(525, 300), W);
    EXPECT_EQ(px(535, 300), K);
    // The vertical bar is probed near both ends, x 382 and 578, because its width must stay full.
    // The black probe at y 405 is just above the filled half, still inside the bar's full height.
    EXPECT_EQ(px(382, 385), W);
    EXPECT_EQ(px(578, 398), W);
    EXPECT_EQ(px(480, 405), K);
}

TEST_F(Nodes, ProgressToFillsOverItsDuration) {
    auto* bar = ProgressTimer::create(Sprite::createWithTexture(solid(255, 255, 255, 255, 100, 20)));
    bar->setType(ProgressTimer::Type::BAR);
    scene->addChild(bar);
    // At 1/30 s a frame, 30 frames use up the 1 s delay, so the fill is still at 0. 45 more are
    // 1.5 s of its 3 s, giving 50, and the last 45 complete it. The nullptr ends the variadic list
    // of actions.
    bar->runAction(Sequence::create(DelayTime::create(1.0), ProgressFromTo::create(3.0, 0, 100), nullptr));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_NEAR(bar->getPercentage(), 0, 0.01);
    for (int i = 0; i < 45; ++i) frame();
    EXPECT_NEAR(bar->getPercentage(), 50, 0.01);
    for (int i = 0; i < 45; ++i) frame();
    EXPECT_FLOAT_EQ(bar->getPercentage(), 100);
    // ProgressTo starts from the current percentage, here 100: half of its second later the bar is
    // midway between 100 and 40, at 70.
    bar->runAction(ProgressTo::create(1.0, 40));
    for (int i = 0; i < 15; ++i) frame();
    EXPECT_NEAR(bar->getPercentage(), 70, 0.01);
}

TEST_F(Nodes, AnimateShowsEachFrameThenRestoresTheOriginal) {
    const uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; ++i)
        writePng("walk" + std::to_string(i) + ".png", 10, 10, fill(10, 10, colours[i][0], colours[i][1], colours[i][2]));
    // The idle picture is 20 x 20 and the walk frames 10 x 10, so the size check at the end shows
    // that the original's size is restored as well as its pixels.
    writePng("idle.png", 20, 20, fill(20, 20, 255, 255, 255));
    Sprite* s = Sprite::create("idle.png");
    s->setPosition(100, 100);
    scene->addChild(s);
    Animation* anim = Animation::create();
    char name[64];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "%s%d.png", "walk", i);
        anim->addSpriteFrameWithFile(name);
    }
    anim->addSpriteFrameWithFile("walk-missing.png");  // skipped
    anim->setDelayPerUnit(0.1f);
    anim->setRestoreOriginalFrame(true);
    // Three frames, not four: a missing file must add no entry, or each run would last 0.4 s and
    // shift all the samples below.
    ASSERT_EQ(anim->getFrames().size(), 3u);
    s->runAction(Repeat::create(Animate::create(anim), 2));
    std::vector<Px> seen;
    for (int i = 0; i < 21; ++i) {
        frame();
        seen.push_back(px(100, 100));
    }
    // 1/30 s frames: each picture shows for three frames, twice over.
    const Px R{255, 0, 0, 255}, G{0, 255, 0, 255}, B{0, 0, 255, 255}, W{255, 255, 255, 255};
    // seen[i] is taken after i + 1 frames, so seen[4] is at about 0.167 s, inside the second
    // picture's 0.1 to 0.2 s. The chosen indices keep a frame away from the switches. Both runs
    // end at 0.6 s, and seen[20] is at 0.7 s.
    EXPECT_EQ(seen[0], R);
    EXPECT_EQ(seen[4], G);
    EXPECT_EQ(seen[7], B);
    EXPECT_EQ(seen[10], R) << "second run";
    EXPECT_EQ(seen[16], B);
    EXPECT_EQ(seen[20], W) << "the original picture is back at the end";
    EXPECT_EQ(s->getContentSize(), Size(20, 20));
}

// Writes body as the contents of the top-level dict. It returns the bare name, not the path.
std::string writeParticles(const std::string& dir, const std::string& name, const std::string& body) {
    std::ofstream(dir + name) << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>" << body << "</dict></plist>";
    return name;
}

TEST_F(Nodes, ParticlesFollowTheirDescription) {
    writePng("dot.png", 8, 8, fill(8, 8, 255, 255, 255));
    // 300 a second for 0.1 s gives about 30 particles, below the cap of 50. With speed 0 they pile
    // up on the emitter, and as start and end colour are the same pure red, additive overlap
    // saturates red and leaves green and blue at 0.
    writeParticles(dir, "burst.plist",
                   "<key>maxParticles</key><integer>50</integer>"
                   "<key>emissionRate</key><real>300</real>"
                   "<key>duration</key><real>0.1</real>"
                   "<key>life</key><real>0.5</real>"
                   "<key>speed</key><real>0</real>"
                   "<key>startSize</key><real>20</real>"
                   "<key>startColor</key><array><real>1</real><real>0</real><real>0</real><real>1</real></array>"
                   "<key>endColor</key><array><real>1</real><real>0</real><real>0</real><real>1</real></array>"
                   "<key>texture</key><string>dot.png</string>"
                   "<key>blend</key><string>additive</string>");
    ParticleSystem* ps = ParticleSystem::create("burst.plist");
    ASSERT_NE(ps, nullptr);
    EXPECT_TRUE(ps->isBlendAdditive());
    ps->setPosition(300, 300);
    ps->setAutoRemoveOnFinish(true);
    scene->addChild(ps);
    // The system removes itself from its parent when finished, which drops the scene's reference.
    // This one keeps it valid for the checks after that and is paired with the release at the end.
    ps->retain();
    frame();
    frame();
    EXPECT_TRUE(ps->isActive());
    EXPECT_GT(ps->getParticleCount(), 0u);
    EXPECT_EQ(px(300, 300), (Px{255, 0, 0, 255})) << "red, still particles at the emitter";
    // Five frames have now run, about 0.17 s: emission is over, but no particle has reached its
    // 0.5 s of life, so the full burst is still there to count.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(ps->isActive()) << "duration 0.1 s is over";
    size_t n = ps->getParticleCount();
    EXPECT_GT(n, 20u);
    EXPECT_LE(n, 50u);
    // That makes 25 frames, about 0.83 s, past the 0.6 s or so at which the last particle dies.
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(ps->getParticleCount(), 0u);
    EXPECT_EQ(ps->getParent(), nullptr) << "removed itself when finished";
    EXPECT_EQ(px(300, 300), (Px{0, 0, 0, 255}));
    // A finished system can be started again, even without a parent.
    ps->resetSystem();
    EXPECT_TRUE(ps->isActive());
    ps->release();
}

// Two systems that differ only in positionType are filled and then moved 300 to the right.
// Particles have no speed and live 10 s, so only the emitter's move can change where they are
// drawn.
TEST_F(Nodes, FreeParticlesStayWhereBornRelativeOnesFollow) {
    for (const char* type : {"free", "relative"}) {
        writeParticles(dir, std::string(type) + ".plist",
                       std::string("<key>maxParticles</key><integer>30</integer>"
                                   "<key>emissionRate</key><real>1000</real>"
                                   "<key>life</key><real>10</real>"
                                   "<key>speed</key><real>0</real>"
                                   "<key>startSize</key><real>10</real>"
                                   "<key>positionType</key><string>") + type + "</string>");
    }
    ParticleSystem* freeP = ParticleSystem::create("free.plist");
    ParticleSystem* relP = ParticleSystem::create("relative.plist");
    freeP->setPosition(100, 100);
    relP->setPosition(100, 300);
    scene->addChild(freeP);
    scene->addChild(relP);
    frame();
    frame();
    // One frame at 1000 a second is due about 33 births, already more than the 30 allowed. Being
    // full matters for the move below: nothing new can be born at the new place, so light there
    // could only come from particles that followed.
    ASSERT_EQ(freeP->getParticleCount(), 30u) << "capped at maxParticles";
    freeP->setPosition(400, 100);
    relP->setPosition(400, 300);
    frame();
    EXPECT_GT(px(100, 100)[0], 100) << "free particles stayed behind";
    EXPECT_LT(px(400, 100)[0], 10);
    EXPECT_LT(px(100, 300)[0], 10) << "relative particles moved with the emitter";
    EXPECT_GT(px(400, 300)[0], 100);
    freeP->stopSystem();
    EXPECT_FALSE(freeP->isActive());
    EXPECT_EQ(freeP->getParticleCount(), 30u) << "stopping lets live particles finish";
}

// Whether the file is cut short, has no dict or does not exist, create must return a usable but
// inactive system rather than null.
TEST_F(Nodes, BrokenParticleFilesGiveAnEmptySystem) {
    std::ofstream(dir + "bad.plist") << "<plist><dict><key>life</key><real>1";
    std::ofstream(dir + "nodict.plist") << "<plist><array/></plist>";
    for (const char* f : {"bad.plist", "nodict.plist", "missing.plist"}) {
        ParticleSystem* ps = ParticleSystem::create(f);
        ASSERT_NE(ps, nullptr) << f;
        EXPECT_FALSE(ps->isActive()) << f;
        scene->addChild(ps);
        frame();
        EXPECT_EQ(ps->getParticleCount(), 0u) << f;
        // Restarting must not bring such a system to life: it has no description to emit from.
        ps->resetSystem();
        frame();
        EXPECT_EQ(ps->getParticleCount(), 0u) << f;
    }
}

// One second of fade is 30 frames: 15 to darken the old scene and 15 to bring up the new one. No
// colour is passed, and the default is expected to be black.
TEST_F(Nodes, FadeTransitionDrawsThroughTheColour) {
    auto* red = LayerColor::create(Color4B(255, 0, 0, 255));
    scene->addChild(red);
    frame();
    EXPECT_EQ(px(480, 320), (Px{255, 0, 0, 255}));
    Scene* next = Scene::create();
    next->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
    director()->replaceScene(TransitionFade::create(1.0, next));
    std::vector<Px> seen;
    for (int i = 0; i < 36; ++i) {
        frame();
        seen.push_back(px(480, 320));
    }
    // Out half: red darkens; in half: blue brightens; then plain blue.
    EXPECT_LT(seen[7][0], 200);
    EXPECT_GT(seen[7][0], 50);
    EXPECT_LT(seen[14][0] + seen[14][2], 40) << "near black at the middle";
    EXPECT_EQ(seen[22][0], 0);
    EXPECT_GT(seen[22][2], 50);
    EXPECT_LT(seen[22][2], 200);
    // Six frames past the end, the new scene must show at full strength with nothing of the fade
    // left over it.
    EXPECT_EQ(seen[35], (Px{0, 0, 255, 255}));
}

}  // namespace
