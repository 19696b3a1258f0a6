// The exit panel in an activity and on the main menu: banner messages, the
// buttons, quitting, and keys after the layer is gone. Needs the compiled
// layouts.
#include "game/ads/exitMenu.h"

#include "support/TestEnv.h"
#include "engine/layout/Timeline.h"
#include "game/FoundationFixture.h"
#include "game/ads/mainAd.h"
#include "game/ads/GrownUpsGate.h"
#include "game/ads/StoreLinks.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include <set>
#include <functional>
#include "support/LoopbackHttpServer.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/platform/network/HttpClient.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"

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
        if (!pb::FileUtils::getInstance()->isFileExist("exitMenu.csb")) TT_SKIP_UNLESS_REQUIRED("assets not built");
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
    // The control: while the panel is in the scene the back key reaches it.
    clearSent();
    back();
    EXPECT_TRUE(em->isExitPanelOpen());
    EXPECT_EQ(sentNames(), std::vector<std::string>{"hideAd"});
    back();
    ASSERT_FALSE(em->isExitPanelOpen());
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

// One failed thumbnail resets the exit list (the download error counter) while
// the exit picture still arrives: the panel must not show picture buttons that
// lead nowhere.
TEST_F(ExitPanel, AFailedThumbnailLeavesNoDeadPictureButtons) {
    LoopbackHttpServer server;
    GameConfig::setPromotionHost(server.url("/"));
    const std::string ids = "com.x.one,com.x.two,com.x.three,com.x.four";
    server.ok("/kelpoworks_extra/universal/start_universal_landscape.txt",
              "a=off|b=off|useCase=2|load=5|show=1|ids=" + ids + "|thumb=" + server.url("/thumb.png") + "|link=|img=");
    server.ok("/kelpoworks_extra/universal/back_exit.xml", "<ids>" + ids + "</ids><img>" + server.url("/exit.png") + "</img>");
    server.route("/thumb.png", {LoopbackHttpServer::Mode::Normal, 404, ""});
    // The exit picture: a 400 × 400 sheet, after the thumbnail has failed.
    std::vector<uint8_t> px(400 * 400 * 4, 200);
    pb::Image img;
    ASSERT_TRUE(img.initWithRawData(px.data(), 400, 400, false));
    ASSERT_TRUE(img.saveToPng(dir + "sheet.png"));
    std::ifstream in(dir + "sheet.png", std::ios::binary);
    server.route("/exit.png", {LoopbackHttpServer::Mode::Late, 200, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});

    // Bounded by wall time, not by frames: on a loaded machine the loopback
    // transfers can take longer than any fixed number of short frames.
    auto pump = [&](const std::function<bool()>& pred) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!pred() && std::chrono::steady_clock::now() < until) {
            step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return pred();
    };
    Promotion::instance()->callForLinks();
    ASSERT_TRUE(pump([&] { return store()->getBoolForKey(key::downloadExitImageComplete, false); }));
    ASSERT_EQ(store()->getStringForKey(key::rulesExitMetaResponce, ""), kStoredNull);  // the fault's set-up

    auto* menu = exitMenu::createExitMenu(nullptr, owner);
    owner->addChild(menu, 30);
    ASSERT_TRUE(pump([&] { return server.hits("/kelpoworks_extra/universal/back_exit.xml") >= 2 && !menu->isBusy(); }));
    step(5);
    pb::Node* text = menu->getPanel() ? menu->getPanel()->getChildByName("text") : nullptr;
    ASSERT_NE(text, nullptr);
    for (const char* cell : {"exitAd_0", "exitAd_1"}) {
        pb::Node* n = text->getChildByName(cell);
        EXPECT_TRUE(n == nullptr || !n->isVisible()) << cell << " is a picture button with no store page";
    }
    // The panel still works: open it, "no" closes it, no store page opened.
    back();
    ASSERT_TRUE(menu->isExitPanelOpen());
    pb::Node* no = text->getChildByName("no");
    ASSERT_NE(no, nullptr);
    step(30);  // "exitIn" has landed
    pb::Vec2 at = text->convertToWorldSpace(no->getPosition());
    tap(at.x, at.y);
    EXPECT_FALSE(menu->isExitPanelOpen());
    EXPECT_TRUE(openedUrls().empty());
    pb::HttpClient::destroyInstance();
}

namespace {

// The main menu's promotion picture, with the lists already fetched and the
// picture of a given size downloaded.
class PromotionPicture : public ExitPanel {
protected:
    mainAd* showPicture(int w, int h) {
        GameConfig::setPromotionHost(server.url("/"));
        const std::string list =
            "a=off|b=off|useCase=2|load=5|show=1|ids=com.x.one,com.x.two,com.x.three,com.x.four|thumb=|link=com.x.promo|img=";
        server.ok("/kelpoworks_extra/universal/start_universal_landscape.txt", list);
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 180);
        pb::Image img;
        EXPECT_TRUE(img.initWithRawData(px.data(), w, h, false));
        std::string path = dir + "adImage.png";
        EXPECT_TRUE(img.saveToPng(path));
        pb::TextureCache::getInstance()->removeAllTextures();
        store()->setStringForKey(key::rulesMetaResponce, list);
        store()->setStringForKey(key::adImagePath, path);
        store()->setBoolForKey(key::downloadAdImageComplete, true);
        auto* popup = mainAd::createmainAd(nullptr, owner);
        owner->addChild(popup, 30);
        for (int i = 0; i < 3000 && !incoming(popup); ++i) {
            step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(incoming(popup));
        return popup;
    }
    static bool incoming(mainAd* popup) {
        return popup->getPicture() && popup->getPicture()->isVisible() && popup->getPicture()->getOpacity() > 0;
    }
    static pb::Rect onScreen(pb::Node* n) {
        pb::Vec2 a = n->convertToWorldSpace(pb::Vec2(0, 0));
        pb::Vec2 b = n->convertToWorldSpace(pb::Vec2(n->getContentSize().width, n->getContentSize().height));
        return pb::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    }
    void TearDown() override {
        pb::HttpClient::destroyInstance();
        ExitPanel::TearDown();
    }
    LoopbackHttpServer server;
};

}  // namespace

TEST_F(PromotionPicture, AnyPictureFitsTheFrameAndItsCloseIsOnScreenAndLarge) {
    for (auto [w, h] : {std::pair{2048, 2048}, std::pair{2048, 8}, std::pair{8, 2048}, std::pair{60, 40},
                        std::pair{520, 360}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto* popup = showPicture(w, h);
        runTo(director()->getTotalTime() + 1.0);  // "adIncoming" has landed
        pb::Rect pic = onScreen(popup->getPicture());
        // The picture's frame: 520 × 360 points around the centre, x 220..740, y 140..500.
        EXPECT_GE(pic.getMinX(), 219.5f);
        EXPECT_LE(pic.getMaxX(), 740.5f);
        EXPECT_GE(pic.getMinY(), 139.5f);
        EXPECT_LE(pic.getMaxY(), 500.5f);
        // Its shape is kept: the longer side fills the frame.
        EXPECT_NEAR(pic.size.width / pic.size.height, float(w) / h, 0.02f * float(w) / h);
        pb::Rect close = onScreen(popup->getPictureClose());
        EXPECT_GE(close.size.width, 60);
        EXPECT_GE(close.size.height, 60);
        EXPECT_GE(close.getMinX(), 0);
        EXPECT_LE(close.getMaxX(), 960);
        EXPECT_GE(close.getMinY(), 0);
        EXPECT_LE(close.getMaxY(), 640);

        // A tap on the close control closes the picture and opens nothing.
        tap(close.getMidX(), close.getMidY());
        runTo(director()->getTotalTime() + 1.0);
        EXPECT_EQ(popup->getPicture()->getOpacity(), 0);
        EXPECT_TRUE(openedUrls().empty());
        popup->removeFromParent();
        step(1);
    }
}

TEST_F(PromotionPicture, TapsOnThePictureOpenNothingForTwoSecondsAfterItAppears) {
    auto* popup = showPicture(600, 400);
    const double appeared = director()->getTotalTime();
    runTo(appeared + 1.1);
    tap(480, 320);
    runTo(appeared + 1.9);
    EXPECT_TRUE(openedUrls().empty());
    EXPECT_GE(popup->getPicture()->getOpacity(), 251);  // still up

    runTo(appeared + 2.1);
    tap(480, 320);
    runTo(appeared + 3.0);
    EXPECT_EQ(openedUrls(), std::vector<std::string>{"market://details?id=com.x.promo"});
}

namespace {

// The grown-ups' check in front of store and web links.
class Gate : public ExitPanel {
public:
    using ExitPanel::back;

protected:
    void SetUp() override {
        ExitPanel::SetUp();
        if (!pb::FileUtils::getInstance()->isFileExist(GrownUpsGate::kFile)) TT_SKIP_UNLESS_REQUIRED("assets not built");
        GameConfig::setGrownUpsGate(true);
    }
    void TearDown() override {
        GameConfig::setGrownUpsGate(false);
        ExitPanel::TearDown();
    }

public:
    void tapNode(const std::string& name) {
        GrownUpsGate* g = GrownUpsGate::current();
        ASSERT_NE(g, nullptr);
        pb::Node* gate = g->getChildren()[0]->getChildByName("gate");
        pb::Node* n = gate->getChildByName(name);
        ASSERT_NE(n, nullptr) << name;
        pb::Vec2 at = gate->convertToWorldSpace(n->getPosition());
        tap(at.x, at.y);
    }
    void landed() { runTo(director()->getTotalTime() + 1.0); }
};

// A layer under the check that counts the touches reaching it.
class Below : public pb::Layer {
public:
    PB_CREATE_FUNC(Below)
    bool init() override {
        if (!pb::Layer::init()) return false;
        auto* l = pb::EventListenerTouchOneByOne::create();
        l->onTouchBegan = [this](pb::Touch*, pb::Event*) {
            ++touches;
            return false;
        };
        pb::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, this);
        return true;
    }
    int touches = 0;
};

}  // namespace

TEST_F(Gate, OffByDefaultLinksOpenAtOnce) {
    GameConfig::setGrownUpsGate(false);
    EXPECT_TRUE(openStorePage("com.x.one"));
    EXPECT_EQ(GrownUpsGate::current(), nullptr);
    EXPECT_EQ(openedUrls(), std::vector<std::string>{"market://details?id=com.x.one"});
}

TEST_F(Gate, OnlyTheWrittenNumbersInOrderOpenTheLink) {
    auto* below = Below::create();
    scene->addChild(below, 5);
    EXPECT_TRUE(openStorePage("com.x.one"));
    ASSERT_NE(GrownUpsGate::current(), nullptr);
    EXPECT_FALSE(openLink("https://maker.example/privacy"));  // one check at a time
    landed();
    const int* answer = GrownUpsGate::current()->getAnswer();
    std::set<int> distinct(answer, answer + GrownUpsGate::kWords);
    EXPECT_EQ(distinct.size(), 3u);
    for (int d : distinct) EXPECT_TRUE(d >= 1 && d <= 9);

    // Taps on the board, the words and the shade do nothing and reach nothing below.
    for (const char* n : {"word0", "word1", "word2"}) tapNode(n);
    tap(130, 100);  // the board's empty corner
    tap(40, 40);    // the shade
    ASSERT_NE(GrownUpsGate::current(), nullptr);
    EXPECT_EQ(below->touches, 0);

    int order[3] = {answer[0], answer[1], answer[2]};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(openedUrls().empty());
        tapNode("digit" + std::to_string(order[i]));
    }
    EXPECT_EQ(GrownUpsGate::current(), nullptr);
    EXPECT_EQ(openedUrls(), std::vector<std::string>{"market://details?id=com.x.one"});
    tap(480, 320);
    EXPECT_EQ(below->touches, 1);  // the game has its touches back
}

TEST_F(Gate, AChildTappingAwayOrPressingBackOpensNothing) {
    struct Case {
        const char* name;
        std::function<void(Gate*, const int*)> act;
        bool opens = false;
    };
    const Case cases[] = {
        {"the same button again and again",
         [](Gate* t, const int* a) {
             for (int i = 0; i < 6 && GrownUpsGate::current(); ++i) t->tapNode("digit" + std::to_string(a[0]));
         }},
        {"a wrong first number", [](Gate* t, const int* a) { t->tapNode("digit" + std::to_string(a[0] % 9 + 1)); }},
        {"right, then wrong",
         [](Gate* t, const int* a) {
             t->tapNode("digit" + std::to_string(a[0]));
             t->tapNode("digit" + std::to_string(a[2]));
         }},
        {"every button left to right",
         [](Gate* t, const int* a) {
             if (a[0] == 1 && a[1] == 2 && a[2] == 3) t->tapNode("digit9");  // that order would be right
             for (int d = 1; d <= 9 && GrownUpsGate::current(); ++d) t->tapNode("digit" + std::to_string(d));
         }},
        {"the close button", [](Gate* t, const int*) { t->tapNode("gateClose"); }},
        {"the back key", [](Gate* t, const int*) { t->back(); }},
        // The control: the written numbers in order open the link.
        {"the written numbers in order",
         [](Gate* t, const int* a) {
             for (int i = 0; i < 3; ++i) t->tapNode("digit" + std::to_string(a[i]));
         },
         true},
    };
    auto* em = exitMenu::createExitMenu(nullptr, owner);
    owner->addChild(em, 30);
    runTo(director()->getTotalTime() + 3.1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openStorePage("com.x.one"));
        landed();
        ASSERT_NE(GrownUpsGate::current(), nullptr);
        c.act(this, GrownUpsGate::current()->getAnswer());
        EXPECT_EQ(GrownUpsGate::current(), nullptr);
        EXPECT_EQ(openedUrls(), c.opens ? std::vector<std::string>{"market://details?id=com.x.one"}
                                        : std::vector<std::string>{});
        EXPECT_FALSE(em->isExitPanelOpen());  // the back key closed the check only
        step(2);
    }
}

TEST(GameSettings, PrivacyAddressTakesOnlyWebAddresses) {
    struct Case {
        const char* url;
        bool accepted;
        const char* stored;
    };
    for (const Case& c : {Case{"https://maker.example/privacy", true, "https://maker.example/privacy"},
                          Case{"", true, ""}, Case{"javascript:alert(1)", false, ""},
                          Case{"market://details?id=x", false, ""}, Case{"http://a b", false, ""}}) {
        EXPECT_EQ(GameConfig::setPrivacyPolicyUrl(c.url), c.accepted) << c.url;
        EXPECT_EQ(GameConfig::getPrivacyPolicyUrl(), c.stored) << c.url;
    }
    EXPECT_FALSE(openLink(GameConfig::getPrivacyPolicyUrl()));  // none set: nothing opens
}

// The privacy dialog's link opens the maker's page when one is set, and
// nothing at all (no made-up address) when none is.
TEST_F(ExitPanel, PrivacyLinkOpensTheConfiguredPageOrNothing) {
    for (const std::string& url : {std::string("https://maker.example/privacy"), std::string()}) {
        SCOPED_TRACE(url.empty() ? "none set" : url);
        const size_t before = openedUrls().size();
        ASSERT_TRUE(GameConfig::setPrivacyPolicyUrl(url));
        auto* popup = mainAd::createmainAd(nullptr, owner);
        owner->addChild(popup, 30);
        runTo(director()->getTotalTime() + 0.5);
        auto* root = popup->getPopup();
        ASSERT_NE(root, nullptr);
        pb::Node* btn = root->getChildByName("privacyBtn");
        ASSERT_TRUE(btn && btn->isVisible());
        pb::Vec2 at = root->convertToWorldSpace(btn->getPosition());
        tap(at.x, at.y);
        runTo(director()->getTotalTime() + 1.0);  // the dialog has come in
        pb::Node* modal = root->getChildByName("modal");
        pb::Node* link = modal ? modal->getChildByName("link") : nullptr;
        ASSERT_TRUE(link && link->isVisible());
        at = modal->convertToWorldSpace(link->getPosition());
        tap(at.x, at.y);
        runTo(director()->getTotalTime() + 1.0);
        const auto all = openedUrls();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  url.empty() ? std::vector<std::string>{} : std::vector<std::string>{url});
        popup->removeFromParent();
        step(1);
    }
    GameConfig::setPrivacyPolicyUrl("");
}
