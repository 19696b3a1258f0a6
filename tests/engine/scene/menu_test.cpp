// Menus and image items: taps on enabled and disabled items, a disabled or
// hidden menu, press-and-slide, swallowing, and image swaps.
#include "engine/scene/Menu.h"

#include <gtest/gtest.h>

#include "engine/events/EventsFixture.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "support/TestEnv.h"
#include "engine/scene/MenuItem.h"

using namespace pb;
using namespace pb::test;

namespace {

using Log = std::vector<std::string>;

// An item image with a size and nothing to draw: hit areas and image swaps need no texture, so
// these tests can run without any image files.
Node* image(float w, float h) {
    Node* n = Node::create();
    n->setContentSize(Size(w, h));
    return n;
}

// Two items in one menu, in front of a layer that logs the touches the menu lets through. The log
// therefore shows both which handler ran and whether the touch was swallowed.
class MenuTest : public EventsTest {
protected:
    void SetUp() override {
        EventsTest::SetUp();
        // A layer behind the menu that logs what passes through.
        Node* back = box(scene, Rect(0, 0, 960, 640), 0);
        logTouches(back, "back", true, true);
        play = MenuItemSprite::create(image(100, 50), image(100, 50), image(100, 50),
                                      [this](Ref* sender) {
                                          // The lambda captures the fixture, not the pointer, so
                                          // it reads play when the tap comes, after the assignment
                                          // has been made.
                                          EXPECT_EQ(sender, play);
                                          log.push_back("play");
                                      });
        home = MenuItemSprite::create(image(100, 50), nullptr, [this](Ref*) { log.push_back("home"); });
        // Placed at the origin, the menu's items use design coordinates.
        play->setPosition(Vec2(200, 100));  // covers (150..250, 75..125)
        home->setPosition(Vec2(700, 100));
        // The null ends the list of items.
        menu = Menu::create(play, home, nullptr);
        menu->setPosition(Vec2::ZERO);
        // Order 1 puts the menu in front of the logging layer, so the menu is offered each touch
        // first.
        scene->addChild(menu, 1);
    }

public:
    // Public because the setup functions of the cases reach these through a plain MenuTest
    // pointer, which protected access would refuse even inside a derived test.
    MenuItemSprite* play = nullptr;
    MenuItemSprite* home = nullptr;
    Menu* menu = nullptr;
};

// One tap at a design position, after an optional change to the fixture. The expected log must
// match in full, so an extra entry fails the case as surely as a missing one.
struct TapCase {
    const char* what;
    std::function<void(MenuTest*)> setup;
    Vec2 at;
    Log expected;
};

TEST_F(MenuTest, TapActivatesOnlyEnabledItemsOfAnEnabledVisibleMenu) {
    const TapCase cases[] = {
        {"enabled item: handler, touch swallowed", nullptr, {200, 100}, {"play"}},
        {"edge of the item counts", nullptr, {150, 75}, {"play"}},
        {"outside every item: passes to the layer behind", nullptr, {450, 100}, {"back:began", "back:ended"}},
        {"disabled item: passes on", [](MenuTest* t) { t->play->setEnabled(false); }, {200, 100},
         {"back:began", "back:ended"}},
        {"disabled menu: passes on", [](MenuTest* t) { t->menu->setEnabled(false); }, {700, 100},
         {"back:began", "back:ended"}},
        {"hidden menu: passes on", [](MenuTest* t) { t->menu->setVisible(false); }, {700, 100},
         {"back:began", "back:ended"}},
        {"hidden item: passes on", [](MenuTest* t) { t->home->setVisible(false); }, {700, 100},
         {"back:began", "back:ended"}},
        {"re-enabled menu works", [](MenuTest* t) {
             // Disabling must leave nothing behind that enabling does not undo; the tap then
             // reaches home as if the menu had not been touched.
             t->menu->setEnabled(false);
             t->menu->setEnabled(true);
         }, {700, 100}, {"home"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one menu, and these four settings are the ones they change. Without the
        // reset, the disabled item of one case would still be disabled in the next.
        play->setEnabled(true);
        home->setVisible(true);
        menu->setEnabled(true);
        menu->setVisible(true);
        // A null setup gives an empty function, which must not be called.
        if (c.setup) c.setup(this);
        log.clear();
        tap(c.at.x, c.at.y);
        EXPECT_EQ(log, c.expected);
    }
}

// Here frames run after each touch so that the pressed state can be looked at between steps. The
// later sequences send all their touches before running frames, and must still be handled in
// order.
TEST_F(MenuTest, ItemActivatesOnlyWhenTheFingerLiftsOnIt) {
    touch(TouchPhase::Began, 200, 100);
    frames();
    EXPECT_TRUE(play->isSelected());
    EXPECT_TRUE(play->getSelectedImage()->isVisible());
    EXPECT_FALSE(play->getNormalImage()->isVisible());

    // x = 400 lies in the gap between play (150..250) and home (650..750), so no item is under the
    // finger.
    touch(TouchPhase::Moved, 400, 100);  // slides off: no longer pressed
    frames();
    EXPECT_FALSE(play->isSelected());
    EXPECT_TRUE(play->getNormalImage()->isVisible());
    touch(TouchPhase::Ended, 400, 100);
    frames();
    EXPECT_TRUE(log.empty());

    // Leaving the item does not end the gesture: coming back to (210, 110), still inside play,
    // presses it again, and one lift gives one activation.
    touch(TouchPhase::Began, 200, 100);
    touch(TouchPhase::Moved, 400, 100);
    touch(TouchPhase::Moved, 210, 110);  // and back on
    touch(TouchPhase::Ended, 210, 110);
    frames();
    EXPECT_EQ(log, (Log{"play"}));
    EXPECT_FALSE(play->isSelected());

    // Slid from one item onto another: the one under the finger fires.
    log.clear();
    touch(TouchPhase::Began, 200, 100);
    touch(TouchPhase::Moved, 700, 100);
    touch(TouchPhase::Ended, 700, 100);
    frames();
    EXPECT_EQ(log, (Log{"home"}));
}

// The item must drop its pressed state inside setEnabled itself, as no frame runs before the
// check. The lift that follows finds nothing pressed, though it is over the item.
TEST_F(MenuTest, DisablingWhilePressedCancelsTheTap) {
    touch(TouchPhase::Began, 200, 100);
    frames();
    menu->setEnabled(false);
    EXPECT_FALSE(play->isSelected());
    touch(TouchPhase::Ended, 200, 100);
    frames();
    EXPECT_TRUE(log.empty());
}

// The handler takes away the menu that is in the middle of calling it, so the menu has to get
// through the rest of that touch. The second tap logs nothing at all, not even from the layer
// behind, whose listener went with the others.
TEST_F(MenuTest, HandlerMayRemoveTheMenuAndAllListeners) {
    play->setCallback([this](Ref*) {
        log.push_back("play");
        dispatcher->removeAllEventListeners();
        menu->removeFromParent();
    });
    tap(200, 100);
    tap(200, 100);
    EXPECT_EQ(log, (Log{"play"}));
}

TEST_F(MenuTest, ImagesShowTheItemsStateAndCanBeSwapped) {
    Node* normal = play->getNormalImage();
    Node* pressed = play->getSelectedImage();
    Node* disabled = play->getDisabledImage();
    // Joins the names of all visible images, so a single word also proves that just one is
    // showing. An image that is none of the original three reads as "new".
    auto shown = [&] {
        std::string s;
        for (Node* n : play->getChildren())
            if (n->isVisible()) s += n == normal ? "normal" : n == pressed ? "pressed" : n == disabled ? "disabled" : "new";
        return s;
    };
    EXPECT_EQ(shown(), "normal");
    // The state is set directly here, without touches, to test the choice of image apart from the
    // hit testing.
    play->selected();
    EXPECT_EQ(shown(), "pressed");
    play->unselected();
    play->setEnabled(false);
    EXPECT_EQ(shown(), "disabled");
    // Enabled again before the swap, so that the new normal image is the one to show and the tap
    // below can activate the item.
    play->setEnabled(true);

    // New normal image: the old one leaves, the item takes the new size.
    Node* bigger = image(300, 80);
    play->setNormalImage(bigger);
    EXPECT_EQ(normal->getParent(), nullptr);
    EXPECT_EQ(bigger->getParent(), play);
    EXPECT_EQ(play->getContentSize(), Size(300, 80));
    EXPECT_EQ(shown(), "new");
    // The hit area follows: (50..350, 60..140) around (200, 100).
    log.clear();
    // This point is outside the old area (150..250, 75..125), so the handler runs only if the hit
    // area has grown with the image.
    tap(60, 130);
    EXPECT_EQ(log, (Log{"play"}));

    // New pressed image shows while pressed; clearing it falls back to normal.
    Node* pressed2 = image(300, 80);
    pressed->retain();  // to look at it after it is swapped out
    play->setSelectedImage(pressed2);
    EXPECT_EQ(pressed->getParent(), nullptr);
    pressed->release();
    play->selected();
    EXPECT_TRUE(pressed2->isVisible());
    EXPECT_FALSE(bigger->isVisible());
    // The item is still pressed at this point, so the normal image must come back at once and not
    // wait for unselected().
    play->setSelectedImage(nullptr);
    EXPECT_TRUE(bigger->isVisible());
    play->unselected();
}

// Across: 100 + 20 + 100 = 220 wide, so the row starts at -110 and the centres fall at -60 and 60.
// Down: 50 + 10 + 50 = 110 high, so the column starts at 55 and the centres fall at 30 and -30,
// the first item on top. Each call also sets the other axis to 0, which clears the earlier layout.
TEST_F(MenuTest, AlignItemsCentresThemAroundTheMenuOrigin) {
    menu->alignItemsHorizontallyWithPadding(20);
    EXPECT_EQ(play->getPosition(), Vec2(-60, 0));
    EXPECT_EQ(home->getPosition(), Vec2(60, 0));
    menu->alignItemsVerticallyWithPadding(10);
    EXPECT_EQ(play->getPosition(), Vec2(0, 30));
    EXPECT_EQ(home->getPosition(), Vec2(0, -30));
}

TEST_F(MenuTest, ImageItemsLoadTheirFilesAndSwapByFileName) {
    std::string dir = tt::test::freshDir();
    FileUtils::getInstance()->setAssetRoot(dir);
    // An ASSERT in here leaves only the lambda, not the test. The pixel values do not matter,
    // since the checks below look at sizes.
    auto png = [&](const std::string& name, int w, int h) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 200);
        Image img;
        ASSERT_TRUE(img.initWithRawData(px.data(), w, h, false));
        ASSERT_TRUE(img.saveToPng(dir + name));
    };
    png("btn.png", 120, 60);
    png("btn_on.png", 120, 60);
    // A different size from the buttons, so that the content size tells which file an item is
    // showing.
    png("big.png", 200, 90);

    auto* item = MenuItemImage::create("btn.png", "btn_on.png", [this](Ref*) { log.push_back("image"); });
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentSize(), Size(120, 60));
    EXPECT_NE(dynamic_cast<Sprite*>(item->getNormalImage()), nullptr);
    // With two file names given there is no disabled image, and the getter returns null.
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    item->setPosition(Vec2(480, 400));
    // The item covers (420..540, 370..430), clear of play and home, so the tap can reach no other
    // handler.
    menu->addChild(item);
    log.clear();
    tap(480, 400);
    EXPECT_EQ(log, (Log{"image"}));

    item->setNormalImage("big.png");
    EXPECT_EQ(item->getContentSize(), Size(200, 90));
    Node* current = item->getNormalImage();
    item->setNormalImage("missing.png");  // logs; keeps what it had
    EXPECT_EQ(item->getNormalImage(), current);
    item->setSelectedImage("big.png");
    EXPECT_EQ(item->getSelectedImage()->getContentSize(), Size(200, 90));

    // A missing file makes an empty item, not a null one.
    auto* empty = MenuItemImage::create("missing.png", "btn_on.png");
    ASSERT_NE(empty, nullptr);
    // The pressed image does exist and is 120 x 60, yet the size stays zero: it comes from the
    // normal image alone.
    EXPECT_EQ(empty->getContentSize(), Size(0, 0));
    // Drops the asset root set above, so that later tests do not look for their files in this
    // test's directory.
    FileUtils::destroyInstance();
    // Sprites made with no GL view leave shared renderer state behind.
    TextureCache::destroyInstance();
    GLProgramState::clearSharedStates();
}

}  // namespace
