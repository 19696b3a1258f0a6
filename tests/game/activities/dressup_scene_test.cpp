// The dress-up stage on the simulated clock: choosing a child, opening a
// category, flipping the grid's pages, an item's flight and what it changes.
#include "game/activities/GamePlaySceneDressUp1.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "game/scenes/ComingSoon.h"
#include "game/ShellFixture.h"

using tt::test::ShellTest;

namespace {

// The index is the child: 0 for girl 1, 1 for girl 2, 2 for the boy. The same index is used for
// characters, wornShirt, gridItems and the other arrays of the scene.
const pb::Vec2 kCharButton[3] = {{70, 400}, {70, 280}, {70, 160}};
// The index is the category: 0 shirts, 1 the kind that differs by child (shoes, gloves or
// glasses), 2 caps.
const pb::Vec2 kCategoryButton[3] = {{347, 70}, {492, 70}, {637, 70}};
// Top to bottom. Three slots serve both pages, so the item number is page * 3 + slot + 1: page 1,
// slot 2 is item 6.
const pb::Vec2 kSlot[3] = {{894, 376}, {894, 252}, {894, 128}};
const pb::Vec2 kUp(894, 459), kDown(894, 47);

// A null node, a node that is no sprite and a sprite without a texture all give an empty string,
// so a comparison fails with a readable message instead of a crash.
std::string textureOf(pb::Node* n) {
    auto* s = dynamic_cast<pb::Sprite*>(n);
    return s && s->getTexture() ? s->getTexture()->getPath() : "";
}

// True when path ends with tail.
bool endsWith(const std::string& path, const std::string& tail) {
    // The size test has to come first: the subtraction is unsigned and would wrap for a path
    // shorter than the tail, and compare() would then throw.
    return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Plays the scene through taps on the simulated clock and reads its fields afterwards. open()
// comes first, since the other helpers act on the scene it started; a test then goes from child to
// category to page to slot. The waits between those taps matter, because a button tapped too early
// does not answer.
class DressUpTest : public ShellTest {
protected:
    GamePlaySceneDressUp1* open() {
        // Settings are written before the scene is made, so what it reads while starting is
        // already fixed.
        StoredSettings::writePolicyStartValues();
        store()->setBoolForKey(key::bannerAllowed, false);
        director()->runWithScene(GamePlaySceneDressUp1::createScene());
        frame();
        auto* a = running<GamePlaySceneDressUp1>();
        // An ASSERT macro cannot be used in a function that returns a value, so the failure is
        // only recorded and null goes back to the caller. That is why each test checks the result
        // before using it.
        if (!a) ADD_FAILURE() << "no dress-up scene";
        // until() takes a time on the clock, not a length: this is second 5, while relative waits
        // are written as now() plus a length.
        until(5.0);  // introduction: 3 s, then the character buttons come in
        return a;
    }
    void tapAt(pb::Vec2 p) { tap(p.x, p.y); }
    // Brings character c forward and waits until its categories answer.
    void choose(int c) {
        tapAt(kCharButton[c]);
        // The categories stay closed for 2.66 s after a choice, so 2.8 s leaves 0.14 s to spare.
        until(now() + 2.8);
    }
    // Visible items of the open grid of character c, category k, as item numbers.
    static std::vector<int> shown(GamePlaySceneDressUp1* a, int c, int k) {
        std::vector<int> v;
        // A missing grid entry counts as hidden. Indexes start at 0 and item numbers at 1, to
        // match the picture files. Only the item's own flag is read here; whether the grid itself
        // is open is checked through itemsGrid.
        for (int n = 0; n < GamePlaySceneDressUp1::kItems; ++n)
            if (a->gridItems[c][k][n] && a->gridItems[c][k][n]->isVisible()) v.push_back(n + 1);
        return v;
    }
};

TEST_F(DressUpTest, StartsWithTheFirstGirlInFrontAndOnlyHerShoesOn) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->characters[0]->getPosition(), pb::Vec2(492, 216));
    EXPECT_NEAR(a->characters[0]->getScaleX(), 0.29f, 1e-4);
    for (int c = 0; c < 3; ++c) {
        EXPECT_FALSE(a->wornShirt[c]->isVisible()) << c;
        EXPECT_FALSE(a->wornCap[c]->isVisible()) << c;
        // A child already stands in front, yet no category answers until one has been chosen by a
        // tap.
        for (int k = 0; k < 3; ++k) EXPECT_FALSE(a->categoryReady[c][k]);
    }
    // Shoes are a pair and need two sprites, so child 0 uses index 1 as well as index 0; the
    // checks on gloves and glasses need index 0 alone.
    EXPECT_TRUE(a->wornThird[0][0]->isVisible());
    EXPECT_TRUE(a->wornThird[0][1]->isVisible());
    EXPECT_FALSE(a->wornThird[1][0]->isVisible());
    EXPECT_FALSE(a->wornThird[2][0]->isVisible());
    EXPECT_TRUE(a->camera->isVisible());
    EXPECT_EQ(a->camera->getPosition(), pb::Vec2(810, 545));
    EXPECT_FALSE(a->itemsGrid->isVisible());
    EXPECT_EQ(count("sound", "sounds/dressUp/speaking/start.mp3"), 1);
    EXPECT_EQ(count("animation", "btnCome"), 1);
}

TEST_F(DressUpTest, CategoriesAnswerOnly266SecondsAfterTheChoice) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    tapAt(kCharButton[2]);
    // The limits below are counted from this moment and not from the latest now(), so time used by
    // taps in between does not shift them.
    const double chosen = now();
    EXPECT_EQ(a->chosenCharacter, 2);
    until(chosen + 0.4);
    // Places after the tap: the boy in front, girl 2 behind on the right, girl 1 on the left.
    EXPECT_EQ(a->characters[2]->getPosition(), pb::Vec2(492, 216));
    EXPECT_EQ(a->characters[1]->getPosition(), pb::Vec2(692, 302));
    EXPECT_EQ(a->characters[0]->getPosition(), pb::Vec2(337, 297));
    EXPECT_EQ(a->characters[2]->getLocalZOrder(), 2);
    // 2.5 s lies 0.16 s before the limit of 2.66 s and 2.75 s lies 0.09 s after it, so the two
    // taps hold the delay within a quarter of a second.
    until(chosen + 2.5);
    tapAt(kCategoryButton[0]);
    EXPECT_FALSE(a->itemsGrid->isVisible()) << "too early: the categories do not answer yet";
    until(chosen + 2.75);
    EXPECT_TRUE(a->categoryReady[2][0]);
    tapAt(kCategoryButton[0]);
    EXPECT_TRUE(a->itemsGrid->isVisible());
    EXPECT_EQ(shown(a, 2, 0), (std::vector<int>{1, 2, 3}));
    // Choosing again closes the categories again for 2.66 s.
    tapAt(kCharButton[2]);
    EXPECT_TRUE(a->itemsGrid->isVisible()) << "the open grid turned the character buttons off";
}

TEST_F(DressUpTest, UpAndDownFlipBetweenTheTwoPages) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    choose(1);
    tapAt(kCategoryButton[1]);  // gloves
    ASSERT_EQ(a->category, 1);
    EXPECT_EQ(shown(a, 1, 1), (std::vector<int>{1, 2, 3}));
    struct Step {
        pb::Vec2 at;
        int page;
        std::vector<int> items;
    };
    // Pages wrap around, so with two of them either arrow flips: up from page 1 gives 0, down from
    // page 0 gives 1. Both arrows are tried from both pages. The fifth step leaves page 1 open,
    // which the checks after the loop rely on.
    const Step steps[] = {
        {kUp, 1, {4, 5, 6}}, {kUp, 0, {1, 2, 3}}, {kDown, 1, {4, 5, 6}}, {kDown, 0, {1, 2, 3}}, {kDown, 1, {4, 5, 6}},
    };
    for (const auto& s : steps) {
        tapAt(s.at);
        EXPECT_EQ(a->page, s.page);
        EXPECT_EQ(shown(a, 1, 1), s.items);
    }
    // Nothing of another category or character shows.
    EXPECT_TRUE(shown(a, 1, 0).empty());
    EXPECT_TRUE(shown(a, 0, 1).empty());
    // The page stays when another category opens.
    tapAt(kCategoryButton[2]);
    // One page index serves the categories together: it is still 1, so category 2 opens with items
    // 4 to 6 and not with 1 to 3.
    EXPECT_EQ(shown(a, 1, 2), (std::vector<int>{4, 5, 6}));
    EXPECT_TRUE(shown(a, 1, 1).empty());
}

TEST_F(DressUpTest, AFlyingItemClosesTheGridAndHoldsTheButtons) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    choose(1);
    tapAt(kCategoryButton[0]);  // shirts
    tapAt(kSlot[1]);            // shirt 2
    EXPECT_TRUE(a->itemFlying);
    EXPECT_FALSE(a->itemsGrid->isVisible());
    EXPECT_TRUE(shown(a, 1, 0).empty()) << "the item cannot be chosen twice in one flight";
    // The flying sprite is found by child and category, not by item: shirt 2 of girl 2 flies as
    // [1][0].
    EXPECT_TRUE(a->flying[1][0]->isVisible());
    // Neither character nor category buttons answer during the flight.
    tapAt(kCharButton[0]);
    EXPECT_EQ(a->chosenCharacter, 1);
    tapAt(kCategoryButton[2]);
    EXPECT_FALSE(a->itemsGrid->isVisible());
    // The slot is tapped once more in mid-flight; a single selection sound shows that this tap was
    // ignored.
    tapAt(kSlot[1]);
    EXPECT_EQ(count("sound", "sounds/dress-up/selection.mp3"), 1);

    until(now() + 0.6);
    EXPECT_FALSE(a->itemFlying);
    EXPECT_FALSE(a->flying[1][0]->isVisible());
    // The hidden flyer is back at kSlot[1], where the shirt was picked, and is not left lying on
    // the child.
    EXPECT_EQ(a->flying[1][0]->getPosition(), pb::Vec2(894, 252));
    EXPECT_TRUE(a->wornShirt[1]->isVisible());
    // The shirt is one sprite per child whose picture is exchanged, so being visible is not
    // enough: the file tells which shirt is on.
    EXPECT_TRUE(endsWith(textureOf(a->wornShirt[1]), "dressUp/girl2/shirts/2.png")) << textureOf(a->wornShirt[1]);
    // The reaction of girl 2 to a shirt, then breathing again.
    until(now() + 3.5);
    auto ani = find("animation", "ani3");
    // ASSERT and not EXPECT, because ani[0] below must not be read from an empty list.
    ASSERT_EQ(ani.size(), 1u);
    // Breathing is looked for from 3.3 s after the reaction began, so breathing from before the
    // shirt cannot satisfy the check.
    EXPECT_GE(count("animation", "breathing", ani[0].t + 3.3), 1);
}

TEST_F(DressUpTest, EachItemGoesOnItsOwnPart) {
    // Character, category button, page, slot -> the worn part and its picture.
    struct Case {
        int c, k, page, slot;
        // A name and not a sprite pointer, since the table is filled before open() has made the
        // scene.
        const char* part;  // "shirt", "cap", "third"
        const char* file;
    };
    const Case cases[] = {
        {0, 0, 0, 0, "shirt", "dressUp/girl1/shirts/1.png"},
        {0, 2, 1, 2, "cap", "dressUp/girl1/caps/6.png"},
        {1, 1, 0, 2, "third", "dressUp/girl2/gloves/3.png"},
        {2, 1, 1, 0, "third", "dressUp/boy/glasses/4.png"},
        {2, 2, 0, 1, "cap", "dressUp/boy/caps/2.png"},
    };
    auto* a = open();
    ASSERT_NE(a, nullptr);
    // One scene serves all the cases, so clothes and page carry over from one case to the next.
    for (const auto& cs : cases) {
        choose(cs.c);
        // The page may be left over from the case before, so up is tapped only while it differs:
        // the second case ends on page 1, the third wants page 0 and needs one tap.
        tapAt(kCategoryButton[cs.k]);
        while (a->page != cs.page) tapAt(kUp);
        tapAt(kSlot[cs.slot]);
        // The flight has to be over before the next choose(), because character buttons do not
        // answer while an item flies.
        until(now() + 0.7);
        // Index 0 is enough for the third part here, as no case puts on shoes; the pair has a test
        // of its own.
        pb::Sprite* part = std::string(cs.part) == "shirt" ? a->wornShirt[cs.c]
                           : std::string(cs.part) == "cap" ? a->wornCap[cs.c]
                                                           : a->wornThird[cs.c][0];
        ASSERT_NE(part, nullptr);
        EXPECT_TRUE(part->isVisible()) << cs.file;
        EXPECT_TRUE(endsWith(textureOf(part), cs.file)) << textureOf(part) << " for " << cs.file;
    }
}

TEST_F(DressUpTest, TheFirstGirlsShoesComeEachFromItsOwnFolder) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    choose(0);
    tapAt(kCategoryButton[1]);
    tapAt(kDown);  // page 2
    // Down from page 0 wraps to page 1, so slot 0 holds item 1 * 3 + 0 + 1 = 4.
    tapAt(kSlot[0]);  // shoes 4
    until(now() + 0.7);
    EXPECT_TRUE(endsWith(textureOf(a->wornThird[0][0]), "dressUp/girl1/shoes/4.png")) << textureOf(a->wornThird[0][0]);
    // One tap changes both sprites: the same number 4 is taken from shoes for the first and from
    // shoes1 for the second.
    EXPECT_TRUE(endsWith(textureOf(a->wornThird[0][1]), "dressUp/girl1/shoes1/4.png")) << textureOf(a->wornThird[0][1]);
    EXPECT_TRUE(a->wornThird[0][0]->isVisible());
    EXPECT_TRUE(a->wornThird[0][1]->isVisible());
}

TEST_F(DressUpTest, TheCameraPulsesAfterAnItemUntilTheNextChoice) {
    auto* a = open();
    ASSERT_NE(a, nullptr);
    // The baseline: without it, the check after the flight could pass on an action that had been
    // running from the start.
    EXPECT_EQ(a->camera->getNumberOfRunningActions(), 0u);
    choose(2);
    tapAt(kCategoryButton[2]);
    tapAt(kSlot[0]);
    until(now() + 1.0);
    EXPECT_GT(a->camera->getNumberOfRunningActions(), 0u);
    tapAt(kCharButton[0]);
    EXPECT_EQ(a->camera->getNumberOfRunningActions(), 0u);
    // Stopping the pulse halfway could leave the camera at an in-between size, so the scale has to
    // be back at 1 as well.
    EXPECT_FLOAT_EQ(a->camera->getScaleX(), 1.0f);
    EXPECT_TRUE(a->camera->isVisible());
}

// Home stores 2 and opens the map; next stores nothing (9 stays) and starts
// activity 3. Each a test of its own, with a fresh director and store.
struct LeaveCase {
    const char* name;
    pb::Vec2 at;
    long long stored;
    bool toActivity3;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in its messages
// instead of the bytes of the struct.
inline void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

// Joins the helpers of DressUpTest to GoogleTest's parameter support, so one test body runs once
// for each way out.
class DressUpLeaving : public DressUpTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(DressUpLeaving, StoresItsNumberAndGoesOn) {
    const LeaveCase& c = GetParam();
    int made = 0;
    // Activity 3 becomes a plain ComingSoon scene whose making is counted, so the jump can be seen
    // without running a whole activity.
    activity::registerActivity(3, [&made] {
        ++made;
        return ComingSoon::createScene(3);
    });
    entered.clear();
    auto* a = open();
    ASSERT_NE(a, nullptr);
    // 9 is a marker set after the scene has opened: Home has to replace it with 2 and Next has to
    // leave it. The default of -1 used when reading it back would show a missing key.
    store()->setIntegerForKey(key::HandPointerPosition, 9);
    tapAt(c.at);
    until(now() + 0.7);
    EXPECT_EQ(store()->getIntegerForKey(key::HandPointerPosition, -1), c.stored);
    if (c.toActivity3) {
        EXPECT_EQ(made, 1);
    } else {
        EXPECT_EQ(enteredCount("GamePlaySceneSelection"), 1);
        EXPECT_EQ(made, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, DressUpLeaving,
                         ::testing::Values(LeaveCase{"Home", {50, 545}, 2, false}, LeaveCase{"Next", {910, 545}, 9, true}),
                         [](const ::testing::TestParamInfo<LeaveCase>& i) { return std::string(i.param.name); });
