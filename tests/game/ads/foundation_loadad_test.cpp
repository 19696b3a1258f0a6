// Interstitial overlay timing for each "useCase", the close reply, and the
// banner request and squash.
#include "game/ads/loadAd.h"

#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "game/FoundationFixture.h"

#include <mutex>

using namespace tt::test;

namespace {

class Ad : public loadAd {
public:
    PB_CREATE_FUNC(Ad)
};

class Interstitial : public GameFixture {
protected:
    Ad* startAd(int useCase, int load = 5, int show = 1) {
        StoredSettings::writePolicyStartValues();
        store()->setIntegerForKey(key::useCase, useCase);
        store()->setIntegerForKey(key::load, load);
        store()->setIntegerForKey(key::show, show);
        auto* ad = Ad::create();
        scene->addChild(ad);
        clearSent();
        t0 = director()->getTotalTime();
        ad->loadInterAd(ad, nullptr);
        return ad;
    }
    double rel(const std::string& name) {
        double t = timeOf(name);
        return t < 0 ? -1 : t - t0;
    }
    double t0 = 0;
};

class Banner : public GameFixture {
protected:
    pb::Size frameSize() const override { return pb::Size(1620, 1080); }
};

}  // namespace

TEST_F(Interstitial, DefaultTimingShowsAtTwoSecondsAndClearsAtSixPointTwo) {
    auto* ad = startAd(2);
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"hideAd", "requestAdMobInterstitial"}));
    ASSERT_NE(ad->getAdOverlay(), nullptr);
    EXPECT_EQ(ad->getAdOverlay()->getParent(), ad);
    EXPECT_EQ(ad->getAdOverlay()->getLocalZOrder(), 9);
    EXPECT_TRUE(store()->getBoolForKey(key::isOnLoading, false));
    // The bar sits 34 % of the screen's height below the centre: y = 102.4.
    EXPECT_FLOAT_EQ(ad->getAdBar()->getPosition().x, 480.0f);
    EXPECT_NEAR(ad->getAdBar()->getPosition().y, 102.4f, 1e-3);

    runTo(t0 + 7);
    EXPECT_NEAR(rel("loadAdMobInterstitial"), 2.0, 1e-3);
    EXPECT_NEAR(rel("showAd"), 6.0, 1e-3);
    EXPECT_FALSE(store()->getBoolForKey(key::isOnLoading, true));
    EXPECT_EQ(ad->getAdOverlay(), nullptr);
    // Overlay gone at 6.2 s: the trace of the node tree has no overlay child left.
    for (auto* c : ad->getChildren()) EXPECT_EQ(dynamic_cast<pb::Sprite*>(c), nullptr);
    bool onClose = false;
    for (auto& n : NDKHelper::getSelectorList()) onClose |= n.getName() == "onCloseReturn";
    EXPECT_TRUE(onClose);
}

// Each timing mode with the default "load" 5 and "show" 1: when the
// interstitial is asked for, when the banner comes back, and the last frame
// with the overlay before it leaves.
TEST_F(Interstitial, EachUseCaseRunsItsOwnTimes) {
    struct Case {
        int useCase;
        double interstitialAt, showAdAt, overlayUntil, overlayGoneAt;
    };
    const Case cases[] = {
        {1, 2.0, 6.0, 6.1, 6.2},
        {2, 2.0, 6.0, 6.1, 6.2},
        {3, 0.2, 0.4, 0.3, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("useCase " + std::to_string(c.useCase));
        auto* ad = startAd(c.useCase);
        runTo(t0 + c.overlayUntil);
        EXPECT_NE(ad->getAdOverlay(), nullptr) << "still up at " << c.overlayUntil;
        runTo(t0 + c.overlayGoneAt);
        step(1);
        EXPECT_EQ(ad->getAdOverlay(), nullptr) << "gone at " << c.overlayGoneAt;
        EXPECT_NEAR(rel("loadAdMobInterstitial"), c.interstitialAt, 1e-3);
        EXPECT_NEAR(rel("showAd"), c.showAdAt, 1e-3);
        runTo(t0 + 8);
        ad->removeFromParent();
    }
}

// What the server sends for "useCase", "load" and "show" never keeps the
// overlay up past the default sequence, nor opens an interstitial once it is gone.
TEST_F(Interstitial, ServerTimingIsClampedAndOtherModesRemoveTheOverlayAtOnce) {
    struct Case {
        int useCase, load, show;
        double interstitialAt;  // -1: never asked for
        double overlayGoneBy;
    };
    const int big = 2147483647;
    const Case cases[] = {
        {2, big, big, 5.0, 6.2},  // load 5, show 4
        {1, 5, 20, 5.0, 6.2},     // show 4
        {2, 1, 3, 2.0, 2.2},      // show held at load
        {2, -7, -7, 1.0, 1.2},
        {0, 5, 1, -1, 0.0},
        {4, 5, 1, -1, 0.0},
        {-1, 5, 1, -1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("useCase " + std::to_string(c.useCase) + " load " + std::to_string(c.load) + " show " +
                     std::to_string(c.show));
        auto* ad = startAd(c.useCase, c.load, c.show);
        // The stored keys keep what the server sent.
        EXPECT_EQ(store()->getIntegerForKey(key::load, 0), c.load);
        EXPECT_EQ(store()->getIntegerForKey(key::show, 0), c.show);
        if (c.overlayGoneBy == 0) {
            EXPECT_EQ(ad->getAdOverlay(), nullptr);
            EXPECT_FALSE(store()->getBoolForKey(key::isOnLoading, true));
        }
        runTo(t0 + c.overlayGoneBy);
        step(1);
        EXPECT_EQ(ad->getAdOverlay(), nullptr);
        runTo(t0 + 30);
        if (c.interstitialAt < 0) {
            EXPECT_EQ(countOf("loadAdMobInterstitial"), 0);
            fromJava("{\"calling_method_name\":\"onCloseReturn\"}");  // finds no selector
            step(2);
        } else {
            EXPECT_EQ(countOf("loadAdMobInterstitial"), 1);
            EXPECT_NEAR(rel("loadAdMobInterstitial"), c.interstitialAt, 1e-3);
        }
        ad->removeFromParent();
    }
}

TEST(InterstitialTiming, ClampKeepsTheDefaultsAndShowWithinLoad) {
    struct Case {
        int load, show, wantLoad, wantShow;
    };
    for (const Case& c : {Case{5, 1, 5, 1}, Case{0, 0, 0, 0}, Case{6, 5, 5, 4}, Case{3, 4, 3, 3},
                          Case{-1, 2, 0, 0}, Case{2147483647, -2147483647 - 1, 5, 0}}) {
        loadAd::Timing t = loadAd::clampTiming(c.load, c.show);
        EXPECT_EQ(t.load, c.wantLoad) << c.load << "," << c.show;
        EXPECT_EQ(t.show, c.wantShow) << c.load << "," << c.show;
    }
}

TEST_F(Interstitial, MinimumSpacingSkipsEntriesTooSoonAfterTheLastInterstitial) {
    // Default: every entry asks.
    startAd(3);
    runTo(t0 + 5);
    startAd(3);
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"hideAd", "requestAdMobInterstitial"}));

    GameConfig::setMinSecondsBetweenInterstitials(45);
    runTo(t0 + 1);
    double shownAt = timeOf("loadAdMobInterstitial");
    ASSERT_GT(shownAt, 0);
    // The next button tapped once a second: no ad, no overlay until 45 s have passed.
    for (int i = 0; i < 9; ++i) {
        runTo(shownAt + 5 * (i + 1) - 0.5);
        auto* ad = startAd(3);
        EXPECT_TRUE(sentNames().empty()) << i;
        EXPECT_EQ(ad->getAdOverlay(), nullptr);
        EXPECT_FALSE(store()->getBoolForKey(key::isOnLoading, true));
    }
    runTo(shownAt + 45);
    startAd(3);
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"hideAd", "requestAdMobInterstitial"}));
    GameConfig::setMinSecondsBetweenInterstitials(0);
}

TEST_F(Interstitial, CloseAtFourSecondsRemovesTheOverlayAndCancelsTheTimedSteps) {
    auto* ad = startAd(2);
    runTo(t0 + 4);
    fromJava("{\"calling_method_name\":\"onCloseReturn\"}");
    step(2);
    EXPECT_EQ(ad->getAdOverlay(), nullptr);
    EXPECT_FALSE(store()->getBoolForKey(key::isOnLoading, true));
    runTo(t0 + 8);
    EXPECT_EQ(countOf("showAd"), 0);  // "scaleY" is false: no banner shown

    // With a known banner height the close shows the banner once, at once.
    auto* ad2 = startAd(2);
    store()->setBoolForKey(key::scaleY, true);
    runTo(t0 + 4);
    fromJava("{\"calling_method_name\":\"onCloseReturn\"}");
    step(2);
    EXPECT_EQ(ad2->getAdOverlay(), nullptr);
    runTo(t0 + 8);
    EXPECT_EQ(countOf("showAd"), 1);
    EXPECT_NEAR(rel("showAd"), 4.0, 0.1);
}

TEST_F(Banner, SquashesBelowTheReportedBannerOrAsksForOne) {
    auto* ad = Ad::create();
    scene->addChild(ad);
    StoredSettings::writePolicyStartValues();

    // Before the main menu: nothing.
    clearSent();
    ad->setSceneScale(ad);
    EXPECT_TRUE(sentNames().empty());
    EXPECT_EQ(ad->getScaleY(), 1.0f);

    // Allowed: a banner request, and the reply handler registered.
    store()->setBoolForKey(key::bannerAllowed, true);
    ad->setSceneScale(ad);
    ASSERT_EQ(sentMessages().size(), 1u);
    EXPECT_EQ(sentMessages()[0].json,
              "{\"calling_method_name\":\"loadAdMobBanner\",\"calling_method_params\":{\"bundleid\":\"loadADMob\"}}");
    int banners = 0;
    for (auto& n : NDKHelper::getSelectorList()) banners += n.getGroup() == "bannerSel";
    EXPECT_EQ(banners, 1);

    // Java reports 168 px on a 1080 px screen.
    fromJava("{\"calling_method_name\":\"returnFromBanner\",\"calling_method_params\":{\"bundleid\":\"168\"}}");
    step(2);
    clearSent();
    ad->setSceneScale(ad);
    ad->setSceneScale(ad);
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"showAd", "showAd"}));
    EXPECT_NEAR(ad->getScaleY(), 0.844444f, 1e-5);  // 912 of 1080 pixels
    EXPECT_EQ(ad->getScaleX(), 1.0f);
    EXPECT_EQ(ad->getAnchorPoint(), pb::Vec2(0, 0));
    // On screen the scene is 640 points × scale × (1080 / 640) pixels high: the
    // 1080-pixel screen less the 168-pixel banner, 912.
    EXPECT_NEAR(640 * ad->getScaleY() * (1080.0f / 640.0f), 912, 0.01);

    // stretchBack undoes a real squash, and the next setSceneScale squashes again.
    ad->stretchBack(ad);
    EXPECT_EQ(ad->getScaleY(), 1.0f);
    ad->setSceneScale(ad);
    EXPECT_NEAR(ad->getScaleY(), 0.844444f, 1e-5);

    store()->setIntegerForKey(key::adData, 0);
    ad->setSceneScale(ad);
    EXPECT_EQ(ad->getScaleY(), 1.0f);

    ad->stretchBack(ad);
    EXPECT_EQ(ad->getScaleY(), 1.0f);
}

namespace {
std::mutex g_logMutex;
std::vector<std::string> g_log;
void captureLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back(line);
}
int logLinesWith(const std::string& part) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    int n = 0;
    for (auto& l : g_log) n += l.find(part) != std::string::npos;
    return n;
}
}  // namespace

TEST_F(Banner, ABannerTallerThanTheScreenLeavesHalfTheScreenToTheGame) {
    auto* ad = Ad::create();
    scene->addChild(ad);
    StoredSettings::writePolicyStartValues();
    pb::setLogSink(&captureLog);
    for (int height : {1080, 5000, 2147483647}) {
        store()->setBoolForKey(key::scaleY, true);
        store()->setIntegerForKey(key::adData, height);
        ad->setSceneScale(ad);
        ad->setSceneScale(ad);
        EXPECT_FLOAT_EQ(ad->getScaleY(), 0.5f) << height;
    }
    pb::setLogSink(nullptr);
    EXPECT_LE(logLinesWith("scene scale held at"), 1);  // once a run
    store()->setIntegerForKey(key::adData, 540);
    ad->setSceneScale(ad);
    EXPECT_FLOAT_EQ(ad->getScaleY(), 0.5f);
    store()->setIntegerForKey(key::adData, 100);
    ad->setSceneScale(ad);
    EXPECT_NEAR(ad->getScaleY(), 1.0f - 100.0f / 1080.0f, 1e-5);
}

TEST_F(Banner, LoadBannerAdAsksEvenBeforeBannersAreAllowed) {
    auto* ad = Ad::create();
    scene->addChild(ad);
    StoredSettings::writePolicyStartValues();
    clearSent();
    ad->loadBannerAd(ad);
    EXPECT_EQ(sentNames(), std::vector<std::string>{"loadAdMobBanner"});
    EXPECT_EQ(ad->getBannerLayer(), ad);
}
