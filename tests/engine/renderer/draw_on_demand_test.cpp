// Draw-on-demand: frames are drawn only when something asks (a capture).
#include "engine/renderer/Capture.h"

#include <gtest/gtest.h>

#include "engine/renderer/RenderFixture.h"

using namespace tt::test;

namespace {

struct CountingNode : pb::Node {
    int visits = 0;
    void visit(pb::Renderer* r, const pb::AffineTransform& t, uint32_t f) override {
        ++visits;
        pb::Node::visit(r, t, f);
    }
};

class DrawOnDemand : public RenderTest {
protected:
    void TearDown() override {
        director()->setDrawOnDemand(false);
        RenderTest::TearDown();
    }
};

TEST_F(DrawOnDemand, OnlyFramesWithACaptureAreDrawn) {
    auto* scene = pb::Scene::create();
    auto* counter = pb::createObject<CountingNode>();
    scene->addChild(counter);
    director()->runWithScene(scene);
    frame();
    EXPECT_EQ(counter->visits, 1);  // drawn every frame by default

    director()->setDrawOnDemand(true);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(counter->visits, 1);

    bool done = false, ok = false;
    pb::captureScreen([&](bool success, const std::string&) { done = true; ok = success; }, "shot.png");
    frame();
    EXPECT_EQ(counter->visits, 2);  // the capture's frame is drawn
    for (int i = 0; i < 3 && !done; ++i) frame();
    EXPECT_TRUE(done);
    EXPECT_TRUE(ok);
    EXPECT_EQ(counter->visits, 2);  // and nothing after it
}

}  // namespace

namespace {

// The director's overlay is drawn over the scene for the screen, after the
// game's captures were read: a game capture never contains it, a screen
// capture does.
using Overlay = RenderTest;

TEST_F(Overlay, IsOnScreenButNotInTheGamesCapture) {
    auto* back = pb::LayerColor::create(pb::Color4B(255, 0, 0, 255), 960, 640);
    scene->addChild(back);
    auto* overlay = pb::Node::create();
    auto* strip = pb::LayerColor::create(pb::Color4B(0, 0, 255, 255), 960, 100);
    strip->setPosition(0, 540);
    overlay->addChild(strip);
    director()->setOverlay(overlay);

    struct Shot {
        pb::CaptureOf what;
        const char* file;
        std::array<int, 3> top, bottom;  // RGB at the top and bottom rows
    };
    const Shot shots[] = {
        {pb::CaptureOf::Game, "game.png", {255, 0, 0}, {255, 0, 0}},
        {pb::CaptureOf::Screen, "screen.png", {0, 0, 255}, {255, 0, 0}},
    };
    for (const auto& s : shots) pb::captureScreen([](bool, const std::string&) {}, s.file, s.what);
    frame();
    for (const auto& s : shots) {
        pb::Image img;
        ASSERT_TRUE(img.initWithFile(dir + s.file)) << s.file;
        const uint8_t* top = img.pixel(480, 5);
        const uint8_t* bottom = img.pixel(480, img.getHeight() - 5);
        EXPECT_EQ((std::array<int, 3>{top[0], top[1], top[2]}), s.top) << s.file;
        EXPECT_EQ((std::array<int, 3>{bottom[0], bottom[1], bottom[2]}), s.bottom) << s.file;
    }
    // And the screen shows it.
    EXPECT_TRUE(near(px(480, 635), {0, 0, 255, 255}));
    director()->setOverlay(nullptr);
}

}  // namespace
