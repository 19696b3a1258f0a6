// The exit panel in an activity and on the main menu: banner messages, the
// buttons, quitting, and keys after the layer is gone. Needs the compiled
// layouts.
#include "engine/layout/Timeline.h"
#include "foundation_Fixture.h"
#include "game/ads/exitMenu.h"
#include "game/ads/mainAd.h"

using namespace tt::test;

namespace {

class Scene1 : public loadAd {
public:
    PB_CREATE_FUNC(Scene1)
};

class ExitPanel : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        if (!pb::FileUtils::getInstance()->isFileExist("exitMenu.csb")) GTEST_SKIP() << "assets not built";
        StoredSettings::writePolicyStartValues();
        StoredSettings::writeSplashStartValues();
        owner = Scene1::create();
        scene->addChild(owner);
    }
    void back() {
        director()->queueKey(pb::KeyCode::Back, true);
        director()->queueKey(pb::KeyCode::Back, false);
        step(1);
    }
    // A tap at a design point (the frame is 960 × 640, so window = design with y flipped).
    void tap(float x, float y) {
        director()->queueTouch(pb::TouchPhase::Began, 1, pb::Vec2(x, 640 - y));
        director()->queueTouch(pb::TouchPhase::Ended, 1, pb::Vec2(x, 640 - y));
        step(1);
    }
    Scene1* owner = nullptr;
};

}  // namespace

TEST_F(ExitPanel, InAnActivityOpeningHidesTheBannerAndClosingShowsIt) {
    auto* em = exitMenu::createExitMenu(nullptr, owner);
    ASSERT_NE(em, nullptr);
    owner->addChild(em, 30);
    EXPECT_EQ(sentNames(), std::vector<std::string>{"showAd"});
    EXPECT_FALSE(em->isBusy());  // the plain panel is ready at once
    EXPECT_FALSE(owner->isSceneTouchEnable());  // the scene stays quiet for 3 s
    runTo(director()->getTotalTime() + 3.1);
    EXPECT_FALSE(em->isBusy());
    EXPECT_TRUE(owner->isSceneTouchEnable());

    clearSent();
    back();
    EXPECT_TRUE(em->isExitPanelOpen());
    EXPECT_EQ(sentNames(), std::vector<std::string>{"hideAd"});
    EXPECT_FALSE(owner->isSceneTouchEnable());
    clearSent();
    back();
    EXPECT_FALSE(em->isExitPanelOpen());
    EXPECT_EQ(sentNames(), std::vector<std::string>{"showAd"});

    // With an interstitial overlay loading, closing hides the banner again.
    back();
    store()->setBoolForKey(key::isOnLoading, true);
    clearSent();
    back();
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"showAd", "hideAd"}));
    EXPECT_EQ(owner->getScaleY(), 1.0f);
}

TEST_F(ExitPanel, PlainPanelButtonsAnswerOnlyWhileOpenAndYesQuits) {
    auto* em = exitMenu::createExitMenu(nullptr, owner);
    owner->addChild(em, 30);
    runTo(director()->getTotalTime() + 3.1);
    ASSERT_NE(em->getPanel(), nullptr);
    auto* text = em->getPanel()->getChildByName("text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getChildByName("rateus"), nullptr);  // plain form: yes and no only

    tap(390, 230);  // where "yes" is once open: closed, nothing happens
    EXPECT_EQ(quitStatus, -1);

    back();
    runTo(director()->getTotalTime() + 1.0);  // "exitIn" has landed
    tap(570, 230);  // "no"
    EXPECT_FALSE(em->isExitPanelOpen());
    EXPECT_EQ(quitStatus, -1);

    back();
    runTo(director()->getTotalTime() + 1.0);
    tap(390, 230);  // "yes"
    EXPECT_EQ(quitStatus, 0);
    EXPECT_TRUE(director()->isEnding());
}

TEST_F(ExitPanel, KeyboardListenerOfAGoneLayerIsNeverCalled) {
    auto* em = exitMenu::createExitMenu(nullptr, owner);
    owner->addChild(em, 30);
    step(2);
    em->removeFromParent();
    step(2);  // destroyed with the autorelease pool
    clearSent();
    back();
    EXPECT_TRUE(sentNames().empty());
}

TEST_F(ExitPanel, MainMenuClosingKeepsTheBannerHidden) {
    // First visit of a fresh installation: "isOnMain" not yet written.
    auto* ma = mainAd::createmainAd(nullptr, owner);
    ASSERT_NE(ma, nullptr);
    owner->addChild(ma, 30);
    store()->setBoolForKey(key::isOnMain, true);  // the main menu writes it just after
    runTo(director()->getTotalTime() + 4.1);
    EXPECT_FALSE(ma->isPopupTouchBlocked());

    clearSent();
    back();
    ASSERT_TRUE(ma->isExitPanelOpen());
    EXPECT_EQ(sentNames(), std::vector<std::string>{"hideAd"});
    clearSent();
    back();  // closed by the back key on the very first visit: nothing sent
    EXPECT_FALSE(ma->isExitPanelOpen());
    EXPECT_TRUE(sentNames().empty());

    // Closed with "no": always "hideAd".
    runTo(director()->getTotalTime() + 0.6);
    back();
    runTo(director()->getTotalTime() + 1.0);
    clearSent();
    tap(570, 230);
    EXPECT_FALSE(ma->isExitPanelOpen());
    EXPECT_EQ(sentNames(), std::vector<std::string>{"hideAd"});

    // A later visit ("isOnMain" true at creation): the back key closes with "hideAd".
    ma->removeFromParent();
    auto* again = mainAd::createmainAd(nullptr, owner);
    owner->addChild(again, 30);
    runTo(director()->getTotalTime() + 4.1);
    back();
    clearSent();
    back();
    EXPECT_EQ(sentNames(), std::vector<std::string>{"hideAd"});
}

TEST_F(ExitPanel, PrivacyDialogDimsTheTitleAndNeverFlashesWhenThePanelOpens) {
    auto* ma = mainAd::createmainAd(nullptr, owner);
    ASSERT_NE(ma, nullptr);
    owner->addChild(ma, 30);
    runTo(director()->getTotalTime() + 4.1);
    pb::Node* modal = ma->getPopup()->getChildByName("modal");
    pb::Node* shade = ma->getPopup()->getChildByName("shade");
    pb::Node* privacy = ma->getPopup()->getChildByName("privacyBtn");
    ASSERT_NE(modal, nullptr);
    ASSERT_NE(shade, nullptr);
    ASSERT_TRUE(privacy && privacy->isVisible());
    EXPECT_EQ(shade->getOpacity(), 0);
    // The promotion picture's close cross fades with its picture: never a lone cross.
    pb::Node* ad = ma->getPopup()->getChildByName("ad");
    ASSERT_NE(ad, nullptr);
    ad->setVisible(true);
    step(1);
    EXPECT_EQ(ad->getChildByName("cross")->getDisplayedOpacity(), 0);
    ad->setVisible(false);

    tap(privacy->getPositionX(), privacy->getPositionY());
    runTo(director()->getTotalTime() + 0.6);
    EXPECT_TRUE(ma->isPolicyShown());
    EXPECT_EQ(modal->getPosition(), pb::Vec2(0, 0));
    EXPECT_EQ(shade->getOpacity(), 255) << "the title is dimmed behind the dialog";

    pb::Node* ok = modal->getChildByName("btnOk");
    tap(ok->getPositionX(), ok->getPositionY());
    runTo(director()->getTotalTime() + 0.6);
    EXPECT_FALSE(ma->isPolicyShown());
    EXPECT_EQ(shade->getOpacity(), 0);
    EXPECT_GE(modal->getPositionY(), 600.0f);

    // Opening the exit panel plays the dialog's way out again: it stays away.
    back();
    ASSERT_TRUE(ma->isExitPanelOpen());
    for (int i = 0; i < 20; ++i) {
        step(1);
        ASSERT_GE(modal->getPositionY(), 600.0f) << "frame " << i;
        ASSERT_EQ(shade->getOpacity(), 0) << "frame " << i;
    }
}
