// The director's input phase: window points to design points, the host's
// input filter, and input during a scene transition.
#include "engine/scene/Director.h"

#include <gtest/gtest.h>

#include "EventsFixture.h"
#include "engine/scene/Transition.h"

using namespace pb;
using namespace pb::test;

namespace {

using Log = std::vector<std::string>;

class InputTest : public EventsTest {
protected:
    void SetUp() override {
        EventsTest::SetUp();
        Node* n = box(scene, Rect(0, 0, 960, 640));
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [this](Touch* t, Event*) { return note("began", t); };
        l->onTouchMoved = [this](Touch* t, Event*) { note("moved", t); };
        l->onTouchEnded = [this](Touch* t, Event*) { note("ended", t); };
        l->onTouchCancelled = [this](Touch* t, Event*) { note("cancelled", t); };
        dispatcher->addEventListenerWithSceneGraphPriority(l, n);
    }
    bool note(const char* phase, Touch* t) {
        log.push_back(std::string(phase) + "#" + std::to_string(t->getID()));
        last = t->getLocation();
        return true;
    }
    Vec2 last;
};

TEST_F(InputTest, WindowPointsArriveInDesignSpaceFromTheBottomLeft) {
    d->queueTouch(TouchPhase::Began, 7, Vec2(100, 540));  // window: top-left origin
    frames();
    EXPECT_EQ(last, Vec2(100, 100));
    d->queueTouch(TouchPhase::Moved, 7, Vec2(150, 0));
    frames();
    EXPECT_EQ(last, Vec2(150, 640));
    Touch* t = dispatcher->findTouch(7);
    ASSERT_NE(t, nullptr);
    // View coordinates, then back to GL, as the activities convert them.
    EXPECT_EQ(t->getLocationInView(), Vec2(150, 0));
    EXPECT_EQ(t->getStartLocationInView(), Vec2(100, 540));
    EXPECT_EQ(d->convertToGL(t->getLocationInView()), t->getLocation());
    d->queueTouch(TouchPhase::Ended, 7, Vec2(150, 0));
    frames();
    EXPECT_EQ(log, (Log{"began#7", "moved#7", "ended#7"}));
}

TEST_F(InputTest, StrayPhasesAndRepeatedIdsAreHandledSafely) {
    touch(TouchPhase::Moved, 1, 1, 4);  // no began: ignored
    touch(TouchPhase::Ended, 1, 1, 4);
    touch(TouchPhase::Began, 1, 1, 5);
    touch(TouchPhase::Began, 2, 2, 5);  // the first one's end was lost
    touch(TouchPhase::Ended, 2, 2, 5);
    touch(TouchPhase::Ended, 2, 2, 5);  // already over
    frames();
    EXPECT_EQ(log, (Log{"began#5", "cancelled#5", "began#5", "ended#5"}));
    EXPECT_TRUE(dispatcher->getActiveTouchIds().empty());
}

TEST_F(InputTest, FilterSwallowsBeforeTheGameAndEndsHeldFingersAsCancelled) {
    bool overlay = false;
    std::vector<Vec2> filtered;
    d->setInputFilter([&](TouchPhase, int, const Vec2& p) {
        filtered.push_back(p);
        return overlay;
    });
    // Finger 1 goes down before the overlay appears; finger 2 after.
    touch(TouchPhase::Began, 10, 20, 1);
    frames();
    overlay = true;
    touch(TouchPhase::Began, 30, 40, 2);
    touch(TouchPhase::Moved, 11, 21, 1);
    touch(TouchPhase::Moved, 31, 41, 2);
    touch(TouchPhase::Ended, 12, 22, 1);
    frames();
    overlay = false;
    touch(TouchPhase::Moved, 32, 42, 2);  // its began was swallowed
    touch(TouchPhase::Ended, 32, 42, 2);
    frames();
    EXPECT_EQ(log, (Log{"began#1", "cancelled#1"}));
    ASSERT_FALSE(filtered.empty());
    EXPECT_EQ(filtered.front(), Vec2(10, 20)) << "the filter sees design points";
}

TEST_F(InputTest, NothingReachesTheGameDuringATransition) {
    auto* kb = EventListenerKeyboard::create();
    kb->onKeyReleased = [&](KeyCode, Event*) { log.push_back("key"); };
    dispatcher->addEventListenerWithFixedPriority(kb, 3);

    touch(TouchPhase::Began, 5, 5, 1);  // down before the change
    frames();
    Scene* next = Scene::create();
    Node* n = box(next, Rect(0, 0, 960, 640));
    logTouches(n, "next", true, true);
    d->replaceScene(TransitionFade::create(0.5, next));
    frames();  // the transition starts at the end of this frame
    ASSERT_TRUE(d->isInTransition());
    touch(TouchPhase::Moved, 6, 6, 1);
    touch(TouchPhase::Began, 50, 50, 2);
    d->queueKey(KeyCode::Back, false);
    frames();
    touch(TouchPhase::Ended, 6, 6, 1);
    touch(TouchPhase::Ended, 50, 50, 2);
    frames(20);
    ASSERT_FALSE(d->isInTransition());
    // Finger 1 was cancelled once when the transition was seen.
    EXPECT_EQ(log, (Log{"began#1", "cancelled#1"}));

    log.clear();
    tap(5, 5, 3);
    d->queueKey(KeyCode::Back, false);
    frames();
    EXPECT_EQ(log, (Log{"next:began", "next:ended", "key"}));
}

}  // namespace
