// Photo scene: the capture fills the design area at any device size, its
// buttons work once, and a missing capture leaves only the buttons.
#include "game/scenes/GamePlaySceneSnapShot.h"

#include "game/ShellFixture.h"

#include <vector>

#include "engine/renderer/Image.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "game/scenes/ComingSoon.h"

using namespace tt::test;

namespace {

bool writeCapture(const std::string& path, int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 200);
    pb::Image img;
    return img.initWithRawData(px.data(), w, h, false) && img.saveToPng(path);
}

}  // namespace

class SnapShotTest : public ShellTest {
protected:
    pb::Size frameSize() const override { return pb::Size(960, 640); }
    GamePlaySceneSnapShot* open() {
        StoredSettings::writePolicyStartValues();
        director()->runWithScene(GamePlaySceneSnapShot::createScene());
        frame();
        return running<GamePlaySceneSnapShot>();
    }
};

namespace pb {
// Test names read "960x640", not a byte dump.
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }
}  // namespace pb

// Each frame size is its own test, with a fixture made at that size.
class SnapShotAtSize : public SnapShotTest, public ::testing::WithParamInterface<pb::Size> {
protected:
    pb::Size frameSize() const override { return GetParam(); }
};

TEST_P(SnapShotAtSize, PictureFillsTheDesignArea) {
    const pb::Size sz = GetParam();
    // A capture is as large as the device's frame buffer.
    ASSERT_TRUE(writeCapture(dir + GamePlaySceneSnapShot::kCaptureFile, int(sz.width), int(sz.height)));
    auto* s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->getPhoto(), nullptr);
    pb::Rect box = s->getPhoto()->getBoundingBox();
    EXPECT_NEAR(box.origin.x, 0, 0.01f);
    EXPECT_NEAR(box.origin.y, 0, 0.01f);
    EXPECT_NEAR(box.size.width, 960, 0.01f);
    EXPECT_NEAR(box.size.height, 640, 0.01f);
    EXPECT_EQ(s->getPhoto()->getLocalZOrder(), 0);
    EXPECT_EQ(s->getButtonsMenu()->getLocalZOrder(), 5);
}

INSTANTIATE_TEST_SUITE_P(FrameSizes, SnapShotAtSize,
                         ::testing::Values(pb::Size(960, 640), pb::Size(1920, 1080), pb::Size(1280, 800)),
                         [](const ::testing::TestParamInfo<pb::Size>& i) {
                             return std::to_string(int(i.param.width)) + "x" + std::to_string(int(i.param.height));
                         });

class SnapShotWithoutPicture : public SnapShotTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SnapShotWithoutPicture, ShowsOnlyTheButtons) {
    if (GetParam()) std::ofstream(dir + GamePlaySceneSnapShot::kCaptureFile) << "not a picture";
    auto* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getPhoto(), nullptr);
    EXPECT_EQ(s->getHomeItem()->getPosition(), pb::Vec2(84, 290));
    EXPECT_EQ(s->getReplayItem()->getPosition(), pb::Vec2(84, 150));
    EXPECT_TRUE(s->getReplayItem()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Capture, SnapShotWithoutPicture, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Broken" : "Missing"; });

TEST_F(SnapShotTest, HomeGoesToTheMainMenuOnce) {
    ASSERT_TRUE(writeCapture(dir + GamePlaySceneSnapShot::kCaptureFile, 960, 640));
    auto* s = open();
    ASSERT_NE(s, nullptr);
    until(3.2);  // the exit panel's start-up block is over
    tap(84, 290);
    tap(84, 290);
    EXPECT_FALSE(s->getHomeItem()->isEnabled());  // checked before the fade ends and s goes
    until(now() + 0.6);
    EXPECT_EQ(count("sound", "sounds/selection.mp3"), 1);
    EXPECT_EQ(enteredCount("MainMenu"), 1);
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 0);
}

TEST_F(SnapShotTest, ReplayStartsBedtimeAgainOnce) {
    int made = 0;
    activity::registerActivity(10, [&made] {
        ++made;
        return ComingSoon::createScene(10);
    });
    auto* s = open();
    ASSERT_NE(s, nullptr);
    until(3.2);
    tap(84, 150);
    tap(84, 150);
    EXPECT_FALSE(s->getReplayItem()->isEnabled());  // checked before the fade ends and s goes
    until(now() + 0.6);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(count("sound", "sounds/selection.mp3"), 1);
}
