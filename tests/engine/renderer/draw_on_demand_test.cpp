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

// Drawn with the game's quads, the overlay's opaque strip hides what the game
// has under it: the same pixels, less fill; what comes before a command of the
// game that reads the frame is still drawn for it, and a frame with a game
// capture draws the two apart.
TEST_F(Overlay, HidesWhatTheGameHasUnderItAndChangesNoPixel) {
    const std::vector<uint8_t> ramp = screenRamp(90);
    addSprite(pb::Texture2D::createWithData(ramp.data(), 960, 640, true), 480, 320);
    // Reads the frame under the strip at its place in the game's order.
    struct Reader : pb::Node {
        uint8_t seen[4] = {};
        void draw(pb::Renderer* r, const pb::AffineTransform&, uint32_t) override {
            r->addCustom(getGlobalZOrder(), [this, r] { r->readPixels(480, 600, 1, 1, seen); });
        }
    };
    auto* reader = pb::createObject<Reader>();
    scene->addChild(reader);
    addSprite(solid(0, 60, 0, 128, 300, 200), 300, 560)->setRotation(5);  // blended, partly under the strip
    auto* band = pb::LayerColor::create(pb::Color4B(0, 0, 120, 255), 960, 100);  // wholly under it
    band->setPosition(0, 540);
    scene->addChild(band);
    addSprite(solid(200, 0, 0, 255, 100, 100), 700, 560);  // opaque, partly under it
    auto* overlay = pb::Node::create();
    auto* strip = pb::LayerColor::create(pb::Color4B(59, 42, 58, 255), 960, 100);
    strip->setPosition(0, 540);
    overlay->addChild(strip);
    auto* label = pb::Sprite::createWithTexture(solid(255, 255, 255, 160, 400, 30));
    label->setPosition(480, 590);
    overlay->addChild(label);
    director()->setOverlay(overlay);

    renderer()->setCountFill(true);
    struct Drawn {
        std::vector<uint8_t> pixels;
        double fill;
        std::array<int, 4> seen;
    };
    auto draw = [&](bool hide) {
        renderer()->setHideCovered(hide);
        frame();
        Drawn d{frameBuffer(), renderer()->getFillPixels(), {reader->seen[0], reader->seen[1], reader->seen[2], reader->seen[3]}};
        renderer()->setHideCovered(true);
        return d;
    };
    const Drawn all = draw(false), hidden = draw(true);
    renderer()->setCountFill(false);
    EXPECT_TRUE(all.pixels == hidden.pixels) << "pixels changed by hiding under the strip";
    EXPECT_LT(hidden.fill, all.fill - 0.9 * 960 * 100) << "the game's fill under the strip is still drawn";
    EXPECT_EQ(hidden.seen, all.seen);
    EXPECT_EQ(hidden.seen, (std::array<int, 4>{120, 13, 90, 255})) << "the reader saw the ramp";

    // A game capture in the frame: drawn apart, the capture without the strip.
    pb::captureScreen([](bool, const std::string&) {}, "game.png", pb::CaptureOf::Game);
    renderer()->setCountFill(true);
    frame();
    EXPECT_TRUE(frameBuffer() == all.pixels) << "the screen with a game capture";
    EXPECT_GT(renderer()->getFillPixels(), all.fill - 1) << "nothing hidden when the game is captured alone";
    renderer()->setCountFill(false);
    pb::Image img;
    ASSERT_TRUE(img.initWithFile(dir + "game.png"));
    const uint8_t* under = img.pixel(480, 40);  // top-left origin: under the strip
    EXPECT_EQ((std::array<int, 3>{under[0], under[1], under[2]}), (std::array<int, 3>{0, 0, 120}));
    director()->setOverlay(nullptr);
}

}  // namespace
