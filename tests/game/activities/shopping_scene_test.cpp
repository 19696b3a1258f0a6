// The shopping activity on the simulated clock: groceries into the trolley,
// the checkout's scan-then-tap pairs, paying, and the releases off target.
#include "game/activities/GamePlaySceneShopping.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/layout/Timeline.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/ShellFixture.h"

using tt::test::ShellTest;

namespace {

// The trolley and the drawer are places to drop things on; the scanner and the counter are places
// to tap.
const pb::Vec2 kTrolley(600, 250);
const pb::Vec2 kScanner(300, 425);
const pb::Vec2 kCounter(221, 372);
const pb::Vec2 kDrawer(390, 470);

// The count is shown as a picture, so the file name stands for the number. Before there is a digit
// node or a texture, the result is an empty string.
std::string digitOf(GamePlaySceneShopping* a) {
    auto* t = a->counterDigit ? a->counterDigit->getTexture() : nullptr;
    return t ? t->getPath() : "";
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Plays the activity as one chain: ten groceries into the trolley, ten scanner-then-counter pairs,
// then four coins into the drawer. A later step is offered only once the earlier ones are done, so
// open() comes first and fillTrolley() before the checkout taps. The ready flags tell which step
// is open.
class ShoppingTest : public ShellTest {
protected:
    GamePlaySceneShopping* open() {
        StoredSettings::writePolicyStartValues();
        store()->setBoolForKey(key::bannerAllowed, false);
        director()->runWithScene(GamePlaySceneShopping::createScene());
        frame();
        auto* a = running<GamePlaySceneShopping>();
        if (!a) ADD_FAILURE() << "no shopping scene";
        until(5.0);  // 3 s, the girl, then the first grocery is offered
        return a;
    }
    void dragTo(pb::Vec2 from, pb::Vec2 to) {
        press(from);
        moveTo(from, to);
        // The point of release decides whether a drop counts, so the lift is given the target too.
        lift(to);
    }
    void tapAt(pb::Vec2 p) { tap(p.x, p.y); }
    void fillTrolley(GamePlaySceneShopping* a) {
        for (int k = 0; k < 10; ++k) {
            dragTo(a->itemHome[k], kTrolley);
            // 1.6 s lets the drop finish and the next grocery come on offer; a drag begun sooner
            // could find an item that does not follow the finger yet.
            until(now() + 1.6);
        }
        until(now() + 3.2);  // the counter comes, then the first item
    }
};

TEST_F(ShoppingTest, OnlyTheOfferedGroceryMovesAndOneDroppedOffTheTrolleyGoesBack) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->itemDrags[0].ready);
    EXPECT_FALSE(a->frame.camera->isVisible());
    // Grocery 2 is not offered yet: nothing follows the finger.
    dragTo(a->itemHome[1], pb::Vec2(300, 200));
    EXPECT_EQ(a->items[1]->getPosition(), a->itemHome[1]);
    EXPECT_FALSE(a->itemDrags[1].dragging);

    // Grocery 1 dropped on the floor: home in 0.2 s, its hint after 0.5 s.
    const pb::Vec2 floor(300, 150);
    press(a->itemHome[0]);
    EXPECT_TRUE(a->itemDrags[0].dragging);
    EXPECT_TRUE(a->frame.hand->isVisible());
    moveTo(a->itemHome[0], floor);
    EXPECT_EQ(a->items[0]->getPosition(), floor);
    lift(floor);
    const double released = now();
    EXPECT_FALSE(a->itemDrags[0].dragging);
    EXPECT_TRUE(a->itemDrags[0].ready) << "the step stays open";
    EXPECT_FALSE(a->frame.hand->isVisible());
    until(released + 0.25);
    // Compared within 0.01 and not exactly, since the item has come home by an animated move;
    // grocery 2 above never moved and can be compared exactly.
    EXPECT_NEAR(a->items[0]->getPosition().distance(a->itemHome[0]), 0, 0.01);
    // Read after the return but before the hint is due at 0.5 s, so earlier hints are in the
    // number and the rise by one is the replay.
    const int hintsBefore = count("animation", "indication3");
    until(released + 0.55);
    EXPECT_EQ(count("animation", "indication3"), hintsBefore + 1);

    // Picked up again, this time into the trolley.
    dragTo(a->itemHome[0], kTrolley);
    EXPECT_FALSE(a->itemDrags[0].ready);
    EXPECT_EQ(count("animation", "itemMove1"), 1);
    until(now() + 1.6);
    EXPECT_TRUE(a->itemDrags[1].ready);
    // Hint numbers run two ahead of the grocery: indication3 for grocery 1, indication4 for
    // grocery 2.
    EXPECT_EQ(count("animation", "indication4"), 1);
    EXPECT_EQ(a->shelfStar->getPosition(), a->itemSpots[1]->getPosition());
}

TEST_F(ShoppingTest, CheckoutCountsEveryScanAndTheCounterWaitsForTheScanner) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    fillTrolley(a);
    ASSERT_TRUE(a->scanReady[0]);
    EXPECT_FALSE(a->shelfStar->isActive()) << "nothing is left on the shelf to mark";
    // The counter item before the scanner: nothing happens.
    tapAt(kCounter);
    EXPECT_EQ(count("animation", "fruitMove1"), 0);
    EXPECT_TRUE(a->scanReady[0]);

    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(a->scanReady[i]) << i;
        tapAt(kScanner);
        // The digit changes with the tap itself, before any wait: i = 0 shows 1.png, i = 9 shows
        // 10.png.
        EXPECT_TRUE(endsWith(digitOf(a), "digits/" + std::to_string(i + 1) + ".png")) << digitOf(a);
        // A second scanner tap at once does nothing more.
        tapAt(kScanner);
        // Still i + 1 after two taps, so the second one started no scan.
        EXPECT_EQ(count("animation", "scan1"), i + 1);
        until(now() + 1.6);
        ASSERT_TRUE(a->counterReady[i]) << i;
        tapAt(kCounter);
        // Time for the tapped item to leave and the next one to arrive, which reopens the scanner.
        until(now() + 2.6);
        // After i = 0 the counter shows fruits/2.png. The tenth item has no follower, so there is
        // no picture to compare.
        if (i < 9) {
            EXPECT_TRUE(endsWith(a->counterItem->getTexture()->getPath(), "fruits/" + std::to_string(i + 2) + ".png"));
        }
    }
    EXPECT_TRUE(endsWith(digitOf(a), "digits/10.png"));
    EXPECT_EQ(count("animation", "slipComeOut"), 1);
    until(now() + 3.0);
    EXPECT_EQ(count("animation", "moneyScreenCome"), 1);
    EXPECT_TRUE(a->coinDrags[0].ready);
    EXPECT_FALSE(a->frame.camera->isVisible());
}

TEST_F(ShoppingTest, CoinsOffTheDrawerGoBackAndFourPaidOpenTheReward) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    fillTrolley(a);
    for (int i = 0; i < 10; ++i) {
        tapAt(kScanner);
        until(now() + 1.6);
        tapAt(kCounter);
        until(now() + 2.6);
    }
    // The receipt and the money screen have to come before coin 1 is offered.
    until(now() + 4.6);
    ASSERT_TRUE(a->coinDrags[0].ready);

    // Coin 2 is not offered yet.
    press(a->coinHome[1]);
    EXPECT_FALSE(a->coinDrags[1].dragging);
    // Lifted again so that no finger is still down when coin 1 is pressed.
    lift(a->coinHome[1]);

    // Coin 1 released beside the drawer: its hold pose stays until the hint replays.
    const pb::Vec2 beside(700, 300);
    press(a->coinHome[0]);
    EXPECT_TRUE(a->coinDrags[0].dragging);
    EXPECT_EQ(a->layoutTimeline->getCurrentFrame(), 1030);
    // The hand bobs 5 points below its spot.
    EXPECT_NEAR(a->frame.hand->getPosition().x, a->coinHandSpots[0].x, 0.01);
    // The point the bob has reached is not fixed, so y may be off by its full 5 points plus
    // rounding, while x has to match.
    EXPECT_NEAR(a->frame.hand->getPosition().y, a->coinHandSpots[0].y, 5.01);
    moveTo(a->coinHome[0], beside);
    lift(beside);
    const double released = now();
    until(released + 0.25);
    EXPECT_NEAR(a->coins[0]->getPosition().distance(a->coinHome[0]), 0, 0.01);
    EXPECT_EQ(a->layoutTimeline->getCurrentFrame(), 1030);
    // A running timeline could just be passing frame 1030, so it must also be standing still. The
    // coin is home by now, but the replay is due only at 0.5 s.
    EXPECT_FALSE(a->layoutTimeline->isPlaying());
    until(released + 0.55);
    EXPECT_TRUE(a->layoutTimeline->isPlaying());
    EXPECT_EQ(a->layoutTimeline->getCurrentAnimationName(), "moneyAni1");
    EXPECT_TRUE(a->coinDrags[0].ready);

    for (int j = 0; j < 4; ++j) {
        ASSERT_TRUE(a->coinDrags[j].ready) << j;
        dragTo(a->coinHome[j], kDrawer);
        EXPECT_FALSE(a->coinDrags[j].ready);
        until(now() + 1.6);
    }
    EXPECT_EQ(count("animation", "moneyMove4"), 1);
    // Missing 1.6 s after the last coin and present 2 s later: the popup opens somewhere between
    // 1.6 s and 3.6 s.
    EXPECT_EQ(a->frame.reward, nullptr) << "the popup waits for the last sequence";
    until(now() + 2.0);
    ASSERT_NE(a->frame.reward, nullptr);
    EXPECT_EQ(count("sound", "sounds/star-particles-2.mp3"), 1);
    // With the reward open, home and next are shrunk to nothing.
    EXPECT_FLOAT_EQ(a->frame.homeButton->getScaleX(), 0.0f);
    EXPECT_FLOAT_EQ(a->frame.nextButton->getScaleX(), 0.0f);
}
