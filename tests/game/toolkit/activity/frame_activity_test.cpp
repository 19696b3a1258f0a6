// The activity frame through a minimal activity made only here: home, next,
// the touch sparkle, dragging back home, completion and capture.
#include "game/toolkit/activity/ActivityFrame.h"

#include "support/TestEnv.h"
#include "game/ShellFixture.h"

#include <filesystem>

#include "engine/actions/Actions.h"
#include "engine/renderer/egl/GLViewEGL.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/ads/NDKHelper.h"
#include "game/ads/loadAd.h"
#include "game/scenes/ComingSoon.h"
#include "game/scenes/LevelUp.h"

using namespace tt::test;
using namespace activity;

namespace {

// Activity 4 with one drag step (the piece onto the plate) and then completion.
class MiniActivity : public loadAd {
public:
    // The physics world arrives as the argument of create(), goes on to init() and is handed to
    // the frame there.
    static pb::Scene* createScene() { return createPhysicsScene<MiniActivity>(); }
    static MiniActivity* create(pb::PhysicsWorld* world) { return pb::createObject<MiniActivity>(world); }

    using loadAd::init;
    // This overload would hide the base's init() without arguments, which the using line above
    // keeps visible. The base is initialised first, and a failure there ends creation before the
    // frame is touched.
    bool init(pb::PhysicsWorld* world) {
        if (!loadAd::init()) return false;
        Config cfg;
        cfg.homePos = {80, 560};
        cfg.nextPos = {880, 560};
        cfg.cameraPos = {880, 80};
        // Ties the frame to this layer, the activity number and the button places, so cfg must be
        // filled in before and the other frame calls come after. The number 4 is what home later
        // stores, and next starts activity 5 from it.
        frame.begin(this, 4, cfg);
        piece = Drag{};
        frame.setPhyWorld(world);
        frame.registerListeners(bindTouch(this));
        frame.addSoundButton({900, 440});
        frame.createParticles();
        layoutRoot = frame.loadLayout("curtains.csb", &layoutTimeline);
        frame.createButtonSprites();
        frame.createCamera(CameraKind::CaptureButton);
        frame.createHints(false);
        piece.item = pb::Sprite::create("home.png");
        piece.home = {300, 200};
        // The item starts exactly at its home, the point to which an item released off the plate
        // flies back.
        piece.item->setPosition(piece.home);
        addChild(piece.item, 2);
        plate = pb::Sprite::create("next.png");
        plate->setPosition(650, 300);
        addChild(plate, 2);
        return true;
    }
    void onEnter() override {
        frame.enter();
        loadAd::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        loadAd::onEnterTransitionDidFinish();
        // The entries run in order: half a second's wait, the sound, the hint hand, and only then
        // is the drag step opened. Tests that count selection.mp3 have to allow for this one play.
        frame.introduction({wait(0.5f), sound("sounds/selection.mp3"), showHand(frame, {300, 260}), ready(piece.ready)});
    }
    bool onTouchBegan(pb::Touch* t, pb::Event*) {
        pb::Vec2 p;
        // The frame sees the touch before the step does. Refused declines the touch altogether;
        // Left accepts it but keeps it from the step; only Continue lets it reach onTap and the
        // piece.
        switch (frame.touchBegan(t, p)) {
            case Head::Refused: return false;
            case Head::Left: return true;
            case Head::Continue: break;
        }
        if (onTap) onTap();
        piece.pick(p);
        return true;
    }
    void onTouchMoved(pb::Touch* t, pb::Event*) {
        pb::Vec2 p = frame.toLayer(t);
        // The frame can stop a move, as it does while the exit panel is open. The piece then stays
        // where it was, even though the finger is still down and the drag has not ended.
        if (!frame.touchMoved(p)) return;
        if (!piece.dragging) return;
        frame.follow(piece, p);
        // The finger's point decides, not the item's position. The drop happens as soon as the
        // finger is over the plate, without waiting for it to lift.
        if (Drag::pointIn(plate, p)) {
            // Closes the step before the closing table starts, so later moves of the same touch
            // cannot start that table a second time.
            frame.dropped(piece);
            frame.run({done(frame), expression(frame), wait(0.5f), completion(frame)});
        }
    }
    void onTouchEnded(pb::Touch*, pb::Event*) {
        frame.touchEnded();
        // An item already placed on the plate is no longer dragging when the finger lifts, so it
        // stays there. Otherwise released() sends it home and later runs the callback, which
        // stands in for showing the hint again.
        if (piece.dragging) frame.released(piece, [this] { ++hintsAgain; });
    }
    void onScreenShot(bool ok, const std::string& path) { frame.onScreenShot(ok, path); }

    Frame frame;
    pb::Node* layoutRoot = nullptr;
    pb::Timeline* layoutTimeline = nullptr;
    Drag piece;
    pb::Sprite* plate = nullptr;
    int hintsAgain = 0;
    std::function<void()> onTap;  // the test's own controls
};

}  // namespace

class FrameTest : public ShellTest {
protected:
    // bannerPx: the height of a banner the scene sits below (0: none).
    MiniActivity* open(int bannerPx = 0) {
        // The start values go in first because the banner settings below replace some of them, and
        // all of it is stored before the scene is created.
        StoredSettings::writePolicyStartValues();
        store()->setBoolForKey(key::bannerAllowed, true);
        if (bannerPx > 0) {
            store()->setBoolForKey(key::scaleY, true);
            store()->setIntegerForKey(key::adData, bannerPx);
        }
        director()->runWithScene(MiniActivity::createScene());
        frame();
        auto* a = running<MiniActivity>();
        if (!a) ADD_FAILURE() << "no activity";
        until(3.1);  // the exit panel keeps touches off for its first 3 s
        return a;
    }
    // Picks up at `from` and moves to `to`, still held.
    void drag(pb::Vec2 from, pb::Vec2 to, int steps = 6) {
        // The finger stays down afterwards. A test has to call lift() to end the touch, or can act
        // in the middle of the drag.
        press(from);
        moveTo(from, to, steps);
    }

    void backKey() {
        // Press and release are both queued before the frame runs, so one call is one full key
        // stroke: the first opens the exit panel and the next closes it.
        director()->queueKey(pb::KeyCode::Back, true);
        director()->queueKey(pb::KeyCode::Back, false);
        frame();
    }

public:
    // Public because the helper struct inside one of the tests is not derived from this class and
    // could not reach a protected tap().
    void tapAt(float x, float y) { tap(x, y); }
};

TEST_F(FrameTest, CreationBuildsTheFrame) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    auto& f = a->frame;
    ASSERT_NE(f.physicsWorld, nullptr);
    ASSERT_NE(f.burst, nullptr);
    ASSERT_NE(f.touchSpark, nullptr);
    // The layers rise from the burst at 5 through the sparkle at 6 and the hand at 7 to the exit
    // panel at 30, which leaves room for the reward popup at 20 in between.
    EXPECT_EQ(f.burst->getLocalZOrder(), 5);
    EXPECT_EQ(f.touchSpark->getLocalZOrder(), 6);
    EXPECT_EQ(f.hand->getLocalZOrder(), 7);
    ASSERT_NE(f.exitMenuLayer, nullptr);
    EXPECT_EQ(f.exitMenuLayer->getLocalZOrder(), 30);
    EXPECT_EQ(f.exitMenuLayer->getGlobalZOrder(), 10);
    EXPECT_TRUE(f.hand->isVisible()) << "the introduction showed the hint";
    EXPECT_TRUE(a->piece.ready);
    EXPECT_EQ(count("sound", "sounds/selection.mp3"), 1);
}

// Below a banner the scene is squeezed: the controls show where the squeeze
// puts them and a finger there reaches them.
TEST_F(FrameTest, UnderABannerTheControlsAnswerWhereTheyShow) {
    auto* a = open(100);
    ASSERT_NE(a, nullptr);
    // The squeeze comes when the interstitial closes.
    NDKHelper::ReceiveMessageText("{\"calling_method_name\":\"onCloseReturn\"}");
    frames(2);
    ASSERT_EQ(a->getScaleY(), 0.84375f) << "540 of 640 points below a 100-pixel banner";
    // Converts the centre of the node's own area to world space, so the squeeze of the scene above
    // it is included. The configured position alone would not show it.
    auto shown = [](pb::Node* n) {
        return n->convertToWorldSpace(pb::Vec2(n->getContentSize().width / 2, n->getContentSize().height / 2));
    };
    // The configured places (80, 560), (880, 560) and (880, 80), with y × 0.84375.
    const struct {
        const char* name;
        pb::Node* control;
        pb::Vec2 at;
    } controls[] = {{"home", a->frame.homeButton, {80, 472.5f}},
                    {"next", a->frame.nextButton, {880, 472.5f}},
                    {"camera", a->frame.camera, {880, 67.5f}}};
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(shown(c.control).x, c.at.x, 0.01f);
        EXPECT_NEAR(shown(c.control).y, c.at.y, 0.01f);
    }
    tap(880, 67.5f);
    // The null view cannot be read back, so this capture fails and the controls return, which lets
    // home be tapped next.
    frames(2);
    EXPECT_EQ(count("sound", "sounds/camera.mp3"), 1) << "the camera answers where it shows";
    // Cleared first so that the 4 read below can only come from the home button.
    store()->setIntegerForKey(key::HandPointerPosition, 0);
    tap(80, 472.5f);
    until(now() + 0.6);
    EXPECT_EQ(store()->getIntegerForKey(key::HandPointerPosition, -1), 4);
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 1) << "home answers where it shows";
}

TEST_F(FrameTest, HomeStoresTheNumberButNotWhileTheGateIsClosed) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    // The first tap meets a closed gate and must be dropped, not kept for later: nothing has been
    // entered after 0.6 s. The same tap works once the gate is open.
    a->disableSceneTouch();
    tap(80, 560);
    until(now() + 0.6);
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 0);
    a->enableSceneTouch();
    store()->setIntegerForKey(key::HandPointerPosition, 0);
    tap(80, 560);
    until(now() + 0.6);
    EXPECT_EQ(store()->getIntegerForKey(key::HandPointerPosition, -1), 4);
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 1);
}

TEST_F(FrameTest, NextSkipsThePopupAndStoresNothing) {
    int made = 0;
    registerActivity(5, [&made] {
        ++made;
        return ComingSoon::createScene(5);
    });
    auto* a = open();
    ASSERT_NE(a, nullptr);
    // A value that is neither 4 nor 5 shows that next leaves the store alone.
    store()->setIntegerForKey(key::HandPointerPosition, 2);
    tap(880, 560);
    // The second tap falls into the scene change already under way and must add neither another
    // scene nor another click.
    tap(880, 560);
    until(now() + 0.6);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(store()->getIntegerForKey(key::HandPointerPosition, -1), 2);
    EXPECT_EQ(count("sound", "sounds/selection.mp3"), 2) << "the introduction's line and one click";
}

TEST_F(FrameTest, EveryTouchRestartsTheSparkleAndSwipesTrailIt) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    auto* spark = a->frame.touchSpark;
    drag({100, 100}, {500, 150});
    EXPECT_NEAR(spark->getPosition().x, 500, 0.5f);
    EXPECT_TRUE(spark->isActive());
    lift({500, 150});
    EXPECT_FALSE(spark->isActive());
    tap(700, 500);
    EXPECT_NEAR(spark->getPosition().x, 700, 0.5f);
}

TEST_F(FrameTest, ReleasedOffTargetTheItemGoesHomeAndTheHintComesBack) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    drag({300, 200}, {450, 420});
    EXPECT_TRUE(a->piece.dragging);
    EXPECT_EQ(a->piece.item->getPosition(), pb::Vec2(450, 420));
    lift({450, 420});
    EXPECT_FALSE(a->piece.dragging);
    EXPECT_TRUE(a->piece.ready) << "the step stays open";
    EXPECT_FALSE(a->frame.hand->isVisible());
    // Seven frames cover the 0.2 s flight home but not the 0.5 s delay before the hint. The nine
    // frames further down bring the total to 16, which is past that delay.
    frames(7);
    EXPECT_EQ(a->piece.item->getPosition(), pb::Vec2(300, 200));
    EXPECT_EQ(a->hintsAgain, 0);
    frames(9);
    EXPECT_EQ(a->hintsAgain, 1);
}

TEST_F(FrameTest, CompletionOpensThePopupAndRetiresHomeAndNext) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    drag({300, 200}, {650, 300});
    lift({650, 300});
    EXPECT_FALSE(a->piece.ready) << "a step fires once";
    EXPECT_EQ(count("sound", "sounds/completion.mp3"), 1);
    until(now() + 0.6);
    ASSERT_NE(a->frame.reward, nullptr);
    EXPECT_EQ(a->frame.reward->getActivityNumber(), 4);
    EXPECT_EQ(a->frame.reward->getLocalZOrder(), 20);
    EXPECT_EQ(count("sound", "sounds/star-particles-2.mp3"), 1);
    // The two buttons are retired by scaling them to nothing, so a tap at their old place finds no
    // control there.
    EXPECT_EQ(a->frame.homeButton->getScaleX(), 0.0f);
    EXPECT_EQ(a->frame.nextButton->getScaleX(), 0.0f);
    // The popup needs 1.48 s to become ready. Waiting past that shows that the tap below is
    // ignored by the activity itself and not merely swallowed by a popup that is still closed.
    until(now() + 1.6);
    // Old home position: the popup clicks (ready) but nobody leaves.
    tap(80, 560);
    until(now() + 0.6);
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 0);
}

TEST_F(FrameTest, FailedCaptureBringsTheControlsBackAndTheyAnswer) {
    auto* a = open();  // the null view cannot be read back
    ASSERT_NE(a, nullptr);
    tap(880, 80);
    frames(2);
    EXPECT_EQ(count("sound", "sounds/camera.mp3"), 1);
    EXPECT_TRUE(a->frame.homeButton->isVisible());
    EXPECT_TRUE(a->frame.nextButton->isVisible());
    EXPECT_TRUE(a->frame.camera->isVisible());
    EXPECT_FALSE(a->frame.photoFrame->isVisible());
    // All three have to be undone after a failed capture: the gate open, the capturing state
    // cleared and no preview left. If one stayed behind, the second camera tap or the home tap
    // below would go unanswered.
    EXPECT_TRUE(a->isSceneTouchEnable());
    EXPECT_FALSE(a->frame.capturing());
    EXPECT_EQ(a->frame.preview, nullptr);
    tap(880, 80);
    frames(2);
    EXPECT_EQ(count("sound", "sounds/camera.mp3"), 2) << "the camera answers again";
    tap(80, 560);
    until(now() + 0.6);
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 1) << "home answers";
}

// The step controls of the frame, on a small table of controls.
TEST_F(FrameTest, OneTouchActsOnOneControlAndABusyActionIsNotCutOff) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    Frame& f = a->frame;
    struct Fixture {
        Frame& f;
        bool once = true, choice = true;
        int onceRuns = 0, choiceRuns = 0;
        // One touch through the head, then the two controls, both hit.
        void touch(MiniActivity* a, FrameTest* t) {
            // Runs inside onTouchBegan, after the frame has let the touch through. Both controls
            // are told they were hit, so only the frame's rule of one control per touch can hold
            // the second one back.
            a->onTap = [this] {
                if (f.take(once, true)) ++onceRuns;
                if (f.choose(choice, true)) ++choiceRuns;
            };
            t->tapAt(500, 500);
        }
    } x{f};
    x.touch(a, this);
    EXPECT_EQ(x.onceRuns, 1);
    EXPECT_EQ(x.choiceRuns, 0) << "the touch was taken by the first control";
    EXPECT_FALSE(x.once) << "take() fires once";
    // The first control is closed by now and does not take this touch, so it passes on to the
    // second.
    x.touch(a, this);
    EXPECT_EQ(x.choiceRuns, 1);
    EXPECT_TRUE(x.choice) << "choose() stays open";

    // A busy table: no control answers until its end, then they do again.
    f.runBusy({wait(1.0f), sound("sounds/completion.mp3")});
    EXPECT_TRUE(f.busy());
    x.touch(a, this);
    EXPECT_EQ(x.choiceRuns, 1);
    // At 0.9 s the table's wait of 1.0 s is not over yet; the further 0.2 s below takes the time
    // to 1.1 s, past its end.
    until(now() + 0.9);
    x.touch(a, this);
    EXPECT_EQ(x.choiceRuns, 1) << "still busy";
    until(now() + 0.2);
    EXPECT_FALSE(f.busy());
    x.touch(a, this);
    EXPECT_EQ(x.choiceRuns, 2);
}

TEST_F(FrameTest, NothingAnswersUnderTheOpenExitPanel) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    int runs = 0;
    bool open = true;
    a->onTap = [&] {
        if (a->frame.choose(open, true)) ++runs;
    };
    backKey();
    ASSERT_TRUE(a->frame.panelOpen());
    a->enableSceneTouch();  // a step's end reopens the gate while the panel is up
    tapAt(500, 500);
    // Taps the home button's place as well, since the open panel has to hold back the frame's own
    // buttons and not only the step's controls.
    tap(80, 560);
    until(now() + 0.6);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 0);
    backKey();
    until(now() + 0.6);
    tapAt(500, 500);
    EXPECT_EQ(runs, 1) << "closed again, the scene answers";
}

TEST_F(FrameTest, ADragGoesNowhereOnceTheExitPanelOpens) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    drag({300, 200}, {450, 250});
    backKey();  // the finger is still down
    ASSERT_TRUE(a->frame.panelOpen());
    // The moves are sent one by one because drag() would press a second time. Six steps lead from
    // (450, 250) to the plate at (650, 300); the third is at (550, 275).
    for (int i = 1; i <= 6; ++i) {
        touch(pb::TouchPhase::Moved, 450 + 200 * i / 6.0f, 250 + 50 * i / 6.0f);
        frame();
    }
    EXPECT_TRUE(a->piece.ready) << "not dropped on the plate under the panel";
    EXPECT_EQ(a->piece.item->getPosition(), pb::Vec2(450, 250)) << "it stopped where the panel opened";
    lift({650, 300});
    EXPECT_FALSE(a->piece.dragging);
    until(now() + 0.3);
    EXPECT_EQ(a->piece.item->getPosition(), pb::Vec2(300, 200)) << "let go: home again";
    EXPECT_EQ(count("sound", "sounds/completion.mp3"), 0);
}

TEST_F(FrameTest, AHintForAReleasedItemNeverPlaysOnAHeldOrPlacedOne) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    // Let go off the plate, grab again within 0.5 s: no hint while it is held.
    drag({300, 200}, {450, 420});
    lift({450, 420});
    frames(9);  // home again (0.2 s), still inside the 0.5 s
    drag({300, 200}, {320, 240}, 2);
    // One second outlasts the 0.5 s delay, so a hint left over from the first release would have
    // been counted by now.
    until(now() + 1.0);
    EXPECT_EQ(a->hintsAgain, 0) << "held";
    // Let go, grab within 0.5 s and place it: no hint on the placed item.
    lift({320, 240});
    frames(9);
    drag({300, 200}, {650, 300});
    lift({650, 300});
    until(now() + 1.0);
    EXPECT_EQ(a->hintsAgain, 0) << "placed";
}

TEST_F(FrameTest, AnItemCaughtOnItsWayHomeStaysUnderTheFingerAndLandsHomeOnce) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    // Let go off the plate and take it again on its way home: it follows the
    // finger alone, without the first flight pulling it along.
    drag({300, 200}, {450, 420});
    lift({450, 420});
    // Read straight after the finger lifts, while the item is still flying, so that the next press
    // lands on it.
    const pb::Vec2 caught = a->piece.item->getPosition();
    drag(caught, {500, 330}, 2);
    ASSERT_TRUE(a->piece.dragging);
    // Eight frames are longer than the 0.2 s flight. If the first flight were still running it
    // would have pulled the item away from the finger.
    frames(8);
    EXPECT_EQ(a->piece.item->getPosition(), pb::Vec2(500, 330));
    // Two flights home started close together end at home, not past it.
    lift({500, 330});
    // Start and end are the same point, so this only presses on the item where it is. The lift
    // that follows starts a second flight close behind the first.
    drag(a->piece.item->getPosition(), a->piece.item->getPosition(), 0);
    lift(a->piece.item->getPosition());
    until(now() + 1.0);
    EXPECT_EQ(a->piece.item->getPosition(), pb::Vec2(300, 200));
}

TEST_F(FrameTest, OneRewardPopupPerVisit) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    // Calls completion directly instead of dragging the piece. The second call must hand back the
    // same popup rather than stack another on top.
    LevelUp* first = a->frame.complete();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(a->frame.complete(), first);
    until(now() + 0.5);
    int popups = 0;
    for (pb::Node* c : a->getChildren())
        if (dynamic_cast<LevelUp*>(c)) ++popups;
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(count("sound", "sounds/star-particles-2.mp3"), 1);
    bool open = true;
    EXPECT_FALSE(a->frame.choose(open, true)) << "the finished activity answers nothing";
}

// Repeats the fixture with a view that can be read back, so that captures succeed here where the
// null view makes them fail. The view is replaced after the base SetUp() and before open() builds
// a scene.
class FrameCaptureTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        egl = pb::GLViewEGL::create(pb::Size(960, 640));
        if (!egl) TT_SKIP_UNLESS_REQUIRED("no headless EGL context");
        egl->setDesignResolutionSize(960, 640, pb::ResolutionPolicy::EXACT_FIT);
        director()->setOpenGLView(egl);
    }
    pb::GLView* egl = nullptr;
};

TEST_F(FrameCaptureTest, CaptureWritesTheFileAndFliesAPreviewDown) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    // The second round shows that the first capture has ended completely: while it still counted
    // as running, the camera would not answer.
    for (int shot = 1; shot <= 2; ++shot) {
        SCOPED_TRACE(shot);
        tap(880, 80);
        frames(3);
        ASSERT_TRUE(std::filesystem::exists(dir + "GalleryImageName.png"));
        ASSERT_NE(a->frame.preview, nullptr);
        auto* p = a->frame.preview;
        EXPECT_TRUE(a->frame.homeButton->isVisible());
        EXPECT_TRUE(a->frame.camera->isVisible());
        EXPECT_FALSE(a->frame.photoFrame->isVisible());
        EXPECT_NEAR(p->getBoundingBox().size.width, 480, 1.0f) << "half the screen";
        until(now() + 1.6);
        // The preview is centred across the 960-point width and has moved below the bottom edge.
        // It drops from layer 5 to 0 only later, within the further 0.7 s.
        EXPECT_EQ(p->getPosition(), pb::Vec2(480, -130));
        EXPECT_EQ(p->getLocalZOrder(), 5);
        until(now() + 0.7);
        EXPECT_EQ(p->getLocalZOrder(), 0) << "ends below the scene's layers";
    }
    EXPECT_EQ(count("sound", "sounds/camera.mp3"), 2);
}

TEST_F(FrameCaptureTest, TwoQuickTapsTakeOnePhotoAndNoPhotoHoldsAPreview) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    tap(880, 80);
    tap(880, 80);  // the camera is back a frame later: still the first capture
    frames(3);
    EXPECT_EQ(count("sound", "sounds/camera.mp3"), 1);
    EXPECT_TRUE(a->frame.capturing()) << "until the preview has flown off";
    // One second in, the preview is still on its way, so this tap must be refused although the
    // camera is visible again. The 1.5 s that follow take the total past the end of the flight.
    until(now() + 1.0);
    tap(880, 80);
    frames(2);
    EXPECT_EQ(count("sound", "sounds/camera.mp3"), 1);
    until(now() + 1.5);
    EXPECT_FALSE(a->frame.capturing());
    tap(880, 80);
    frames(3);
    EXPECT_EQ(count("sound", "sounds/camera.mp3"), 2);
}
