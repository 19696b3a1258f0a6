// Photo scene: the capture fills the design area at any device size, its
// buttons work once, and a missing capture leaves only the buttons.
#include "tests/game/shell_fixture.h"

#include <vector>

#include "engine/renderer/Image.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "game/scenes/ComingSoon.h"
#include "game/scenes/GamePlaySceneSnapShot.h"

using namespace tt::test;

namespace {

// Runs the photo scene against a capture file that each test prepares, or leaves out, before
// open() creates the scene. writeCapture() fills w x h RGBA pixels with the byte 200 and saves
// them as a PNG, returning false if either step fails. frame_ sets the frame size that the next
// SetUp() uses, so a test that changes it has to rebuild the fixture. The button tests tap twice
// and then count sounds, entered scenes or factory calls to show that one tap took effect.
bool writeCapture(const std::string& path, int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 200);
    pb::Image img;
    return img.initWithRawData(px.data(), w, h, false) && img.saveToPng(path);
}

}  // namespace

class SnapShotTest : public ShellTest {
protected:
    pb::Size frameSize() const override { return frame_; }
    GamePlaySceneSnapShot* open() {
        StoredSettings::writePolicyStartValues();
        director()->runWithScene(GamePlaySceneSnapShot::createScene());
        frame();
        return running<GamePlaySceneSnapShot>();
    }
    pb::Size frame_{960, 640};
};

TEST_F(SnapShotTest, PictureFillsTheDesignAreaAtEveryFrameSize) {
    const pb::Size sizes[] = {{960, 640}, {1920, 1080}, {1280, 800}};
    for (const auto& sz : sizes) {
        SCOPED_TRACE(std::to_string(int(sz.width)) + "x" + std::to_string(int(sz.height)));
        frame_ = sz;
        // The fixture was already set up at 960x640 before the test body began, so it is taken
        // down and built again for frame_ to count. The last round is left standing for the
        // framework's own TearDown().
        TearDown();
        SetUp();
        // A capture is as large as the device's frame buffer.
        ASSERT_TRUE(writeCapture(dir + GamePlaySceneSnapShot::kCaptureFile, int(sz.width), int(sz.height)));
        auto* s = open();
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->getPhoto(), nullptr);
        pb::Rect box = s->getPhoto()->getBoundingBox();
        EXPECT_NEAR(box.origin.x, 0, 0.01f);
        EXPECT_NEAR(box.origin.y, 0, 0.01f);
        // The picture is stretched on each axis separately. A 1920x1080 capture needs 960 / 1920 =
        // 0.5 across but 640 / 1080 = 0.593 up, so one common scale would miss one of the two
        // sizes.
        EXPECT_NEAR(box.size.width, 960, 0.01f);
        EXPECT_NEAR(box.size.height, 640, 0.01f);
        EXPECT_EQ(s->getPhoto()->getLocalZOrder(), 0);
        EXPECT_EQ(s->getButtonsMenu()->getLocalZOrder(), 5);
    }
}

TEST_F(SnapShotTest, MissingOrBrokenCaptureShowsOnlyTheButtons) {
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken);
        TearDown();
        SetUp();
        if (broken) {
            // The temporary stream closes at the end of this statement, so the text is on disk
            // before open() looks for a picture.
            std::ofstream(dir + GamePlaySceneSnapShot::kCaptureFile) << "not a picture";
        }
        auto* s = open();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getPhoto(), nullptr);
        EXPECT_EQ(s->getHomeItem()->getPosition(), pb::Vec2(84, 290));
        EXPECT_EQ(s->getReplayItem()->getPosition(), pb::Vec2(84, 150));
        EXPECT_TRUE(s->getReplayItem()->isVisible());
    }
}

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
    // Registered before the scene opens so that replay reaches this counting factory. No capture
    // is written here: replay has to work without a picture.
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
