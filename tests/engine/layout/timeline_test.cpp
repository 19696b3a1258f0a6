/*
 * Drives a timeline frame by frame over a small node tree and checks which values it writes, when
 * it stops or wraps, and what it leaves alone. A generated layout file gives both the tree and the
 * timeline, so every expected number can be worked out from its keys. Most cases call step()
 * directly on a timeline started by hand; one goes through the action manager to show the same
 * behaviour on a running node. Each step is two timeline frames, so frame counts in the tests are
 * twice the step counts.
 */
#include "engine/layout/Timeline.h"

#include "CsbWriter.h"
#include "LayoutSupport.h"
#include "engine/actions/ActionManager.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"

using tt::test::CsbWriter;
using tt::test::capturedLog;

namespace {

constexpr float kStep = 1.0f / 30;  // the game's fixed frame: two timeline frames

// The value is handed to CsbWriter::track as the track's property, so an entry inserted in the
// middle would renumber all that follow.
enum Prop : uint8_t { Pos = 0, Scale, Rot, Opacity, Visible, Color, Texture, Z };

// A character-like file: root > centreBone > faceBone, and an arm.
//   breathing 0..60  (loop): faceBone y 100 -> 110 -> 100
//   wave      70..130 (once): arm rotation 0 -> 90, faceBone opacity 255 -> 100
//   hide      140..150: arm hidden at 145
CsbWriter characterFile() {
    // A parent is given by the index of an earlier node: 0 is girl and 1 is centreBone, which
    // holds both faceBone and arm. Track paths start below the root, so they do not contain
    // "girl".
    CsbWriter w;
    w.node({.name = "girl"});
    w.node({.parent = 0, .name = "centreBone", .x = 300, .y = 420});
    w.node({.parent = 1, .name = "faceBone", .y = 100});
    w.node({.parent = 1, .name = "arm"});
    w.animation("breathing", 0, 60);
    w.animation("wave", 70, 130);
    w.animation("hide", 140, 150);
    w.track("centreBone/faceBone", Pos).keys = {CsbWriter::key(0, 0, 100), CsbWriter::key(30, 0, 110),
                                                CsbWriter::key(60, 0, 100)};
    w.track("centreBone/arm", Rot).keys = {CsbWriter::key(70, 0), CsbWriter::key(130, 90)};
    w.track("centreBone/faceBone", Opacity).keys = {CsbWriter::key(70, 255), CsbWriter::key(130, 100)};
    w.track("centreBone/arm", Visible).keys = {CsbWriter::key(140, 1), CsbWriter::key(145, 0)};
    // No node of this name is in the file. The track is there so that binding meets a path it
    // cannot resolve.
    w.track("centreBone/missingBone", Pos).keys = {CsbWriter::key(0, 5, 5), CsbWriter::key(60, 9, 9)};
    return w;
}

// Holds one tree and one timeline from the same file. Neither belongs to a scene, so the fixture
// keeps its own reference to both.
class TimelineTest : public tt::test::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        characterFile().save(dir + "girl.csb");
        root = pb::LayoutLoader::createNode("girl.csb");
        ASSERT_NE(root, nullptr);
        root->retain();
        face = root->getChildByName("centreBone")->getChildByName("faceBone");
        arm = root->getChildByName("centreBone")->getChildByName("arm");
        tl = pb::LayoutLoader::createTimeline("girl.csb");
        ASSERT_NE(tl, nullptr);
        tl->retain();
        // Starting it here, without an action manager, means that only the tests' own step() calls
        // move it.
        tl->startWithTarget(root);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when either pointer may still be
        // null.
        if (tl) tl->release();
        if (root) root->release();
        LayoutTest::TearDown();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) tl->step(kStep);
    }
    pb::Node* root = nullptr;
    pb::Node* face = nullptr;
    pb::Node* arm = nullptr;
    pb::Timeline* tl = nullptr;
};

TEST_F(TimelineTest, PausedFrameShowsThePoseOfThatFrame) {
    // Frame 15 is halfway between the keys at 0 (y 100) and 30 (y 110), hence 105.
    tl->gotoFrameAndPause(15);
    EXPECT_FLOAT_EQ(face->getPositionY(), 105);
    EXPECT_FALSE(tl->isPlaying());
    EXPECT_EQ(tl->getCurrentFrame(), 15);
    steps(10);
    EXPECT_FLOAT_EQ(face->getPositionY(), 105) << "a paused timeline writes nothing";
    // Frame 100 is 30 of the 60 frames from 70 to 130, so the rotation is half of 90.
    tl->gotoFrameAndPause(100);
    EXPECT_FLOAT_EQ(arm->getRotation(), 45);
    EXPECT_EQ(face->getOpacity(), 178);  // 255 - 155 * 0.5, rounded
}

// The first and the last frame of an animation both belong to it: a jump
// there plays that animation's range, not the whole file's.
TEST_F(TimelineTest, JumpToAnAnimationsFirstOrLastFrameStaysInThatAnimation) {
    for (int frame : {70, 130}) {
        SCOPED_TRACE(frame);
        tl->gotoFrameAndPause(frame);
        EXPECT_EQ(tl->getStartFrame(), 70);
        EXPECT_EQ(tl->getEndFrame(), 130);
    }
    EXPECT_FLOAT_EQ(arm->getRotation(), 90);
    tl->gotoFrameAndPlay(130, true);
    // 130 plus 6 is 136, and less the 60-frame length that is 76. The bounds below leave some room
    // around it.
    steps(3);  // six frames past the end: wrapped inside "wave"
    EXPECT_GE(tl->getCurrentFrame(), 70);
    EXPECT_LE(tl->getCurrentFrame(), 80);
    EXPECT_TRUE(tl->isPlaying());
}

TEST_F(TimelineTest, PlayOnceStopsOnItsLastFrameAndKeepsThePose) {
    int laps = 0;
    tl->setLastFrameCallFunc([&] { ++laps; });
    tl->play("wave", false);
    EXPECT_TRUE(tl->isPlaying());
    EXPECT_FLOAT_EQ(arm->getRotation(), 0) << "the first frame is written at once";
    steps(15);  // 30 frames
    EXPECT_EQ(tl->getCurrentFrame(), 100);
    // The position is summed from many float steps of 1/30, so values reached by stepping are
    // compared with a tolerance.
    EXPECT_NEAR(arm->getRotation(), 45, 1e-3);
    steps(15);  // reaches 130: the end
    EXPECT_FALSE(tl->isPlaying());
    EXPECT_EQ(tl->getCurrentFrame(), 130);
    EXPECT_FLOAT_EQ(arm->getRotation(), 90);
    EXPECT_EQ(laps, 1);
    // Stepping on after the end must neither move the pose nor call the last-frame callback again.
    steps(30);
    EXPECT_EQ(tl->getCurrentFrame(), 130);
    EXPECT_FLOAT_EQ(arm->getRotation(), 90);
    EXPECT_EQ(laps, 1);
}

TEST_F(TimelineTest, LoopWrapsToTheStartWithoutStopping) {
    int laps = 0;
    tl->setLastFrameCallFunc([&] { ++laps; });
    tl->play("breathing", true);
    steps(30);  // exactly one 60-frame lap
    EXPECT_TRUE(tl->isPlaying());
    EXPECT_EQ(tl->getCurrentFrame(), 0);
    EXPECT_EQ(laps, 1);
    steps(7);  // 14 frames into the next lap
    EXPECT_EQ(tl->getCurrentFrame(), 14);
    EXPECT_NEAR(face->getPositionY(), 104.667, 1e-3);  // 14 of the 30 frames from y 100 to 110
    // 60 steps are 120 frames, two whole laps: the count goes from 1 to 3 and the frame comes back
    // to 14.
    steps(60);
    EXPECT_EQ(laps, 3);
    EXPECT_EQ(tl->getCurrentFrame(), 14);
}

TEST_F(TimelineTest, PlayingReplacesTheRunningAnimationAndWorksFromPause) {
    tl->play("breathing", true);
    steps(5);
    tl->gotoFrameAndPause(100);
    tl->play("hide", false);  // from paused
    EXPECT_TRUE(tl->isPlaying());
    EXPECT_EQ(tl->getStartFrame(), 140);
    // Frame 140 carries the key that shows the arm, and play writes the first frame at once.
    EXPECT_TRUE(arm->isVisible());
    // Three steps reach frame 146, just past the key at 145 that hides the arm.
    steps(3);
    EXPECT_FALSE(arm->isVisible());
    // While "hide" plays, the breathing keys are not written.
    face->setPositionY(500);
    steps(2);
    EXPECT_FLOAT_EQ(face->getPositionY(), 500);
}

TEST_F(TimelineTest, OnlyKeyedPropertiesAreWrittenSoCodeChangesSurvive) {
    arm->setPosition(12, 34);
    arm->setScale(2);
    arm->setVisible(true);
    face->setRotation(33);
    tl->play("wave", false);
    // "wave" needs 30 steps, so 40 also cover the write of its last frame and the time after it.
    steps(40);
    EXPECT_EQ(arm->getPosition(), pb::Vec2(12, 34)) << "no position key on the arm";
    EXPECT_FLOAT_EQ(arm->getScaleX(), 2);
    EXPECT_FLOAT_EQ(face->getRotation(), 33);
    // A property keyed in another animation is left alone too.
    face->setPositionY(-7);
    tl->play("wave", false);
    steps(3);
    EXPECT_FLOAT_EQ(face->getPositionY(), -7);
    // Between writes (paused), code may move a keyed node.
    tl->gotoFrameAndPause(110);
    arm->setRotation(-5);
    steps(5);
    EXPECT_FLOAT_EQ(arm->getRotation(), -5);
}

TEST_F(TimelineTest, MissingAnimationLogsOnceAndChangesNothing) {
    tl->play("wave", false);
    steps(5);
    const int frame = tl->getCurrentFrame();
    const float rot = arm->getRotation();
    // Cleared right before the call, so the size check below proves that the missing name gives
    // one line and no other.
    capturedLog().clear();
    tl->play("dance", true);
    EXPECT_EQ(capturedLog().size(), 1u);
    EXPECT_EQ(logLinesContaining("timeline girl.csb: no animation \"dance\""), 1);
    // The failed play must leave "wave" running as it was, not stop it.
    EXPECT_TRUE(tl->isPlaying());
    EXPECT_EQ(tl->getCurrentFrame(), frame);
    EXPECT_FLOAT_EQ(arm->getRotation(), rot);
    EXPECT_FALSE(tl->hasAnimation("dance"));
    EXPECT_TRUE(tl->hasAnimation("wave"));
    EXPECT_EQ(tl->getAnimationInfo("wave").startIndex, 70);
    EXPECT_EQ(tl->getAnimationInfo("wave").endIndex, 130);
}

TEST_F(TimelineTest, PauseResumeAndStop) {
    tl->play("wave", false);
    steps(5);
    tl->pause();
    steps(5);
    // 70 plus 5 steps of two frames. The five steps made while paused add nothing, and after
    // resume the count goes on from 80.
    EXPECT_EQ(tl->getCurrentFrame(), 80);
    tl->resume();
    steps(5);
    EXPECT_EQ(tl->getCurrentFrame(), 90);
    tl->stop();
    EXPECT_FALSE(tl->isPlaying());
    steps(5);
    EXPECT_EQ(tl->getCurrentFrame(), 90);
    // Frame 90 is 20 of the 60 frames into "wave", a third of the way to 90 degrees.
    EXPECT_NEAR(arm->getRotation(), 30, 1e-3) << "stopping keeps the pose";
}

TEST_F(TimelineTest, JumpBeforeRunningIsAppliedWhenTheNodeRunsIt) {
    pb::Timeline* fresh = pb::LayoutLoader::createTimeline("girl.csb");
    ASSERT_NE(fresh, nullptr);
    // Nothing runs this timeline through an action manager, so the test holds the reference
    // itself.
    fresh->retain();
    fresh->gotoFrameAndPause(30);
    // With no target yet the jump can only be remembered; the face still has the y from the file.
    EXPECT_FLOAT_EQ(face->getPositionY(), 100);
    fresh->startWithTarget(root);
    // Starting applies the remembered frame 30, where the breathing key puts y at 110.
    EXPECT_FLOAT_EQ(face->getPositionY(), 110);
    fresh->release();
}

// A timeline from one file drives a tree from another: the embedded
// character inside a scene layout, bound by name paths below the node.
TEST_F(TimelineTest, TimelineOfOneFileRunsOnANodeOfAnother) {
    CsbWriter scene;
    scene.node({.name = "level"});
    // This node embeds girl.csb as a resource and takes its name and x from the scene file.
    scene.node({.kind = 3, .parent = 0, .name = "girl2", .x = 500, .resource = "girl.csb"});
    scene.save(dir + "level.csb");
    pb::Node* level = pb::LayoutLoader::createNode("level.csb");
    ASSERT_NE(level, nullptr);
    pb::Node* girl2 = level->getChildByName("girl2");
    ASSERT_NE(girl2, nullptr);

    pb::ActionManager* am = pb::Director::getInstance()->getActionManager();
    // Plays the part of the director's loop: beginFrame comes before each update, and one pass
    // moves a timeline by two frames.
    auto frames = [am](int n) {
        for (int i = 0; i < n; ++i) {
            am->beginFrame();
            am->update(kStep);
        }
    };
    level->retain();
    level->onEnter();  // running, so its actions are not paused
    pb::Timeline* other = pb::LayoutLoader::createTimeline("girl.csb");
    girl2->runAction(other);
    other->play("wave", false);
    // 15 passes are 30 frames, from 70 to 100, where the arm is halfway to 90.
    frames(15);
    pb::Node* otherArm = girl2->getChildByName("centreBone")->getChildByName("arm");
    EXPECT_NEAR(otherArm->getRotation(), 45, 1e-3);
    EXPECT_FLOAT_EQ(arm->getRotation(), 0) << "the tree it was loaded with is not touched";
    EXPECT_EQ(girl2->getPositionX(), 500) << "the embedded root is placed by the scene, not keyed";
    // Stopping the node's actions stops the timeline.
    girl2->stopAllActions();
    frames(5);
    EXPECT_NEAR(otherArm->getRotation(), 45, 1e-3);
    // Balances the onEnter made by hand above, and must come before the reference is given up.
    level->onExit();
    level->release();
}

TEST_F(TimelineTest, TracksOfMissingNodesAreSkippedAndBoundWhenTheyAppear) {
    tl->play("breathing", true);
    // Stepping with an unresolved track must simply pass over it.
    steps(3);
    pb::Node* late = pb::Node::create();
    late->setName("missingBone");
    root->getChildByName("centreBone")->addChild(late);
    // It also starts again from frame 0, so the 15 steps below end on frame 30, not 36.
    tl->play("breathing", true);  // a play binds what is there now
    steps(15);
    EXPECT_NEAR(late->getPositionX(), 7, 1e-3);  // frame 30 of 60: halfway from x 5 to 9
}

}  // namespace
