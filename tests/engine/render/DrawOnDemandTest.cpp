// Draw-on-demand: frames are drawn only when something asks (a capture).
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "engine/renderer/Capture.h"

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
