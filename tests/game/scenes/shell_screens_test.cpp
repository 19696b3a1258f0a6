// Headless pictures of the splash, the title screen, the map, the reward
// popup and the coming-soon screen. Each must be a real picture (many
// colours, not one flat fill); with TT_SHOTS_DIR set they are also copied
// there for people to look at.
#include "game/scenes/MainMenu.h"

#include "support/TestEnv.h"
#include "game/ShellFixture.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/renderer/Capture.h"
#include "engine/renderer/egl/GLViewEGL.h"
#include "engine/renderer/Image.h"
#include "engine/scene/Layer.h"
#include "game/app/AppDelegate.h"
#include "game/scenes/ComingSoon.h"
#include "game/scenes/GamePlaySceneSelection.h"
#include "game/scenes/LevelUp.h"

using namespace tt::test;

// Draws real frames into an off-screen EGL view and judges each picture by how many colours it
// holds. SetUp() first lets the base fixture build its own state, then replaces the director's
// view; without an EGL context the test is skipped unless the environment requires it. The test
// walks through the screens in one run, waiting before each shoot() so that animations and scene
// changes have settled.
class ScreensTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        egl = pb::GLViewEGL::create(pb::Size(960, 640));
        if (!egl) TT_SKIP_UNLESS_REQUIRED("no headless EGL context");
        egl->setDesignResolutionSize(960, 640, pb::ResolutionPolicy::EXACT_FIT);
        director()->setOpenGLView(egl);
        view = egl;
    }
    // Captures the next drawn frame; returns the number of distinct colours.
    size_t shoot(const std::string& name) {
        bool done = false, ok = false;
        std::string path;
        pb::captureScreen([&](bool s, const std::string& p) { done = true, ok = s, path = p; }, name);
        // The result comes through the callback once a frame has been drawn, so up to three frames
        // are run. If none brings it, done stays false and the check below fails.
        for (int i = 0; i < 3 && !done; ++i) frame();
        EXPECT_TRUE(done && ok) << name;
        if (!ok) return 0;
        if (const char* out = std::getenv("TT_SHOTS_DIR"))
            std::filesystem::copy_file(path, std::string(out) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
        pb::Image img;
        EXPECT_TRUE(img.initWithFile(path));
        std::set<uint32_t> colours;
        // Every fourth pixel in both directions is enough to tell a picture from a flat fill:
        // 960x640 gives 240 x 160 = 38400 samples.
        for (int y = 0; y < img.getHeight(); y += 4)
            for (int x = 0; x < img.getWidth(); x += 4) {
                const uint8_t* p = img.pixel(x, y);
                // Packs red, green and blue into one number, so (1, 2, 3) becomes 0x010203. Alpha
                // is left out, and pixels that differ in nothing else count as one colour.
                colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            }
        return colours.size();
    }
    pb::GLView* egl = nullptr;
};

TEST_F(ScreensTest, SplashTitleMapAndPopup) {
    AppDelegate app;
    app.setGLView(egl);
    app.applicationDidFinishLaunching();
    until(3.0);
    EXPECT_GT(shoot("splash.png"), 50u);
    // This is a time since the start, not a further wait: nine seconds after the splash picture
    // the title screen must be running by itself.
    until(12.0);
    ASSERT_NE(running<MainMenu>(), nullptr);
    EXPECT_GT(shoot("title.png"), 50u);

    director()->replaceScene(GamePlaySceneSelection::createScene());
    until(now() + 2.0);
    EXPECT_GT(shoot("map.png"), 50u);

    auto* scene = pb::Scene::create();
    auto* host = pb::Layer::create();
    scene->addChild(host);
    director()->replaceScene(scene);
    frame();
    auto* popup = LevelUp::createLevelUp(nullptr, host, 3);
    host->addChild(popup, 20);
    popup->showLevel();
    until(now() + 2.0);
    EXPECT_GT(shoot("popup.png"), 50u);

    director()->replaceScene(ComingSoon::createScene(7));
    until(now() + 1.0);
    EXPECT_GT(shoot("comingSoon.png"), 50u);
}
