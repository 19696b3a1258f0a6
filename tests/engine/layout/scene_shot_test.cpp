// A test scene drawn headless from the real assets: the three characters
// (breathing), buttons, curtains, the indicator and a particle burst.
// Checks colours at chosen points and keeps the screenshot in the test's
// folder for people to look at.
#include "engine/layout/LayoutLoader.h"

#include <filesystem>

#include "engine/renderer/RenderFixture.h"
#include "engine/layout/Timeline.h"
#include "engine/renderer/Capture.h"
#include "engine/scene/ParticleSystem.h"

namespace {

// RenderTest supplies the scene, the frame and pixel helpers and the output folder; the helpers
// here put real assets into that scene.
class SceneShotTest : public tt::test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // One rig file stands for the whole build of the assets. A fatal failure in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(std::filesystem::exists(tt::test::assetsDir() + "/rigs/girl1.csb"))
            << "build the 'assets' target first";
        pb::FileUtils::getInstance()->setAssetRoot(tt::test::assetsDir());
    }
    // A file that fails to load is recorded as a failure and gives null, so the other nodes are
    // still placed. With a null anim the timeline is attached but nothing is played.
    pb::Node* layout(const std::string& file, float x, float y, float scale, int z, const char* anim) {
        pb::Node* n = pb::LayoutLoader::createNode(file);
        EXPECT_NE(n, nullptr) << file;
        if (!n) return nullptr;
        n->setPosition(x, y);
        n->setScale(scale);
        scene->addChild(n, z);
        pb::Timeline* tl = pb::LayoutLoader::createTimeline(file);
        n->runAction(tl);
        if (anim) tl->play(anim, true);
        return n;
    }
    void sprite(const std::string& file, float x, float y, int z) {
        auto* s = pb::Sprite::create(file);
        s->setPosition(x, y);
        scene->addChild(s, z);
    }
    // Pixels in a box that differ from `before` by more than a little.
    int changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
        // Both buffers must come from boxes of the same size, since only the length of `before` is
        // checked. Alpha is ignored. A shift of 20 in each of red, green and blue sums to 60 and
        // is not counted; 21 in each is.
        int n = 0;
        for (size_t i = 0; i + 3 < before.size(); i += 4)
            if (std::abs(before[i] - after[i]) + std::abs(before[i + 1] - after[i + 1]) +
                    std::abs(before[i + 2] - after[i + 2]) > 60)
                ++n;
        return n;
    }
};

TEST_F(SceneShotTest, CharactersButtonsAndABurst) {
    auto* bg = pb::Sprite::create("Adloading/bg.png");
    bg->setAnchorPoint(pb::Vec2(0, 0));
    scene->addChild(bg, 0);
    layout("curtains.csb", 0, 0, 1, 1, "curtainAni");
    layout("rigs/girl1.csb", 240, 40, 0.27f, 2, "breathing");
    layout("rigs/girl2.csb", 480, 40, 0.27f, 2, "breathing");
    layout("rigs/boy.csb", 720, 40, 0.27f, 2, "breathing");
    sprite("home.png", 60, 580, 3);
    sprite("next.png", 900, 580, 3);
    sprite("camera.png", 780, 580, 3);
    sprite("soundOn.png", 180, 580, 3);
    layout("indication.csb", 0, 0, 1, 4, "indication1");
    sprite("hand-XS.png", 600, 420, 5);
    auto* burst = pb::ParticleSystem::create("particles/explosion.plist");
    burst->setPosition(480, 520);
    scene->addChild(burst, 6);
    burst->stopSystem();
    for (int i = 0; i < 40; ++i) frame();  // the stopped burst has died out
    // The box runs from (400, 440) to (560, 600), so the burst at (480, 520) sits exactly in its
    // middle.
    const auto quiet = pixels(400, 440, 160, 160);

    // Tinted skins: each character's top in its own colour.
    EXPECT_TRUE(tt::test::near(px(240, 197), {255, 123, 123, 255}, 8)) << "girl1 coral top";
    // The probe x is the character's own x and the height is shared, so a rig that changes scale
    // or position can miss its top.
    EXPECT_TRUE(tt::test::near(px(480, 197), {181, 156, 255, 255}, 8)) << "girl2 lilac top";
    EXPECT_TRUE(tt::test::near(px(720, 197), {111, 224, 196, 255}, 8)) << "boy mint top";
    EXPECT_TRUE(tt::test::near(px(30, 580), {255, 123, 123, 255}, 8)) << "home button over the curtain";

    burst->resetSystem();
    for (int i = 0; i < 4; ++i) frame();
    // The box holds 25600 pixels, so 150 asks for well under one percent of them.
    EXPECT_GT(changed(quiet, pixels(400, 440, 160, 160)), 150) << "the burst shows around its centre";

    // The callback writes through a reference and the result is read only after two more frames,
    // so `ok` must stay in scope until then.
    bool ok = false;
    pb::captureScreen([&](bool success, const std::string&) { ok = success; }, "layout-scene.png");
    frame();
    frame();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::filesystem::exists(dir + "layout-scene.png"));
    // The variable holds the destination path, and an earlier copy there is overwritten.
    if (const char* keep = std::getenv("TT_KEEP_SHOT"))
        std::filesystem::copy_file(dir + "layout-scene.png", keep, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
