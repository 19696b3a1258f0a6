// The promotion popup and exit panel end to end, against the sample promotion
// server (started by each test on a free port): what a friendly server shows
// and what a hostile one cannot do to the child.
#include <gtest/gtest.h>
#include <jansson.h>

#include <string>
#include <vector>

#include "e2e/HostRun.h"
#include "e2e/PromoServer.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

std::vector<std::string> opened(const HostRun& r, double from = 0, double to = 1e9) {
    std::vector<std::string> out;
    for (auto* j : r.events("open-url"))
        if (HostRun::t(j) >= from && HostRun::t(j) < to) out.push_back(HostRun::str(j, "url"));
    return out;
}

double firstAnimation(const HostRun& r, const std::string& name) {
    auto a = r.events("animation", "name", name);
    return a.empty() ? -1 : HostRun::t(a[0]);
}

TEST(HostPromotion, TitlePictureItsButtonsAndTheExitPanelPictures) {
    PromoServer server;
    ASSERT_FALSE(server.url().empty()) << "promo_server.py did not start";
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir,
            "at 7.6 tap 330 380\n"      // on the picture, about 1 s after it started to appear
            "at 8.1 tap 330 380\n"
            "at 9.2 tap 330 380\n"      // 2.6 s after: the store page, as the picture leaves
            "at 10.5 expect @newImg visible\n"
            "at 11.5 key back\n"        // the privacy state first, then the exit panel
            "at 12 key back\n"
            "at 13 expect @exitAd_0 visible\n"
            "at 13 expect @exitAd_1 visible\n"
            "at 13 tap @exitAd_0\n"
            "at 14 quit\n",
            "--no-render --promo-host " + server.url());
    ASSERT_EQ(r.status, 0) << r.err;

    // All three pictures came down before the title, and the big one slid in on it.
    EXPECT_EQ(r.count("download", "path", dir + "w/adImage.png"), 1u);
    EXPECT_EQ(r.count("download", "path", dir + "w/newImage.png"), 1u);
    EXPECT_EQ(r.count("download", "path", dir + "w/exitImage.png"), 1u);
    const double in = firstAnimation(r, "adIncoming");
    ASSERT_GT(in, 6.0);
    ASSERT_LT(in, 7.0);

    // Taps in its first 2 s open nothing; the next opens its link once it has left.
    const auto links = opened(r);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_TRUE(opened(r, 0, in + 2.0).empty());
    EXPECT_EQ(links[0], "market://details?id=net.example.tinyfarm");
    EXPECT_GE(firstAnimation(r, "adOutGoing"), in + 2.0);
    // The exit panel is the one with the pictures, and its picture opens a listed app.
    EXPECT_EQ(r.count("animation", "file", "exitMenuLand.csb"), 2u);  // "exitIn", then "exitOut"
    EXPECT_EQ(links[1].rfind("market://details?id=net.example.tiny", 0), 0u) << links[1];
}

TEST(HostPromotion, SameScriptSameTrace) {
    PromoServer server;
    ASSERT_FALSE(server.url().empty());
    auto run = [&](HostRun& r, const std::string& dir) {
        runHost(r, dir, "at 8 tap 330 380\nat 9 key back\nat 9.5 key back\nat 10 key back\nat 11 tap @exitAd_1\nat 12 quit\n",
                "--no-render --promo-host " + server.url());
    };
    const std::string a = tt::test::freshDir("a"), b = tt::test::freshDir("b");
    HostRun ra, rb;
    run(ra, a);
    run(rb, b);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    auto text = [](const HostRun& r, const std::string& dir) {
        std::vector<std::string> out;
        for (auto* j : r.trace) {
            char* s = json_dumps(j, JSON_COMPACT | JSON_SORT_KEYS);
            std::string line = s;
            free(s);
            for (size_t at; (at = line.find(dir)) != std::string::npos;) line.replace(at, dir.size(), "DIR/");
            out.push_back(line);
        }
        return out;
    };
    EXPECT_EQ(text(ra, a), text(rb, b));
    EXPECT_EQ(ra.events("download").size(), 3u);
    EXPECT_EQ(opened(ra).size(), 1u);
}

// From the map into activity 1 with the stand-in never answering, so only the
// server's timing decides when the overlay leaves.
const char* kIntoActivity1 =
    "at 8 tap 330 380\n"       // a tap on the title's picture in its first 2 s
    "at 10 wait-for @playBtn\n"
    "at 10.5 key back\n"       // close the picture (or open the panel, then close it)
    "at 12 tap @playBtn\n"
    "at 16.5 tap @btns/1\n";

TEST(HostPromotion, HostileTimingNeverKeepsTheOverlayNorOpensALateInterstitial) {
    struct Case {
        const char* flags;
        double overlayGoneBy;  // seconds after the activity was entered
        bool interstitial;
    };
    for (const Case& c : {Case{"timing,huge", 6.3, true}, Case{"show20", 6.3, true}, Case{"usecase0", 0.1, false}}) {
        SCOPED_TRACE(c.flags);
        PromoServer server(c.flags);
        ASSERT_FALSE(server.url().empty());
        const std::string dir = tt::test::freshDir();
        HostRun r;
        runHost(r, dir,
                std::string(kIntoActivity1) + "at 17 wait-for @remote 20\n" + "at 40 quit\n",
                "--no-render --ads none --promo-host " + server.url());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(opened(r).empty());  // nothing the child tapped opened a store page

        long entered = r.find(0, "scene", "class", "GamePlayScene1");
        ASSERT_GE(entered, 0);
        const double t0 = HostRun::t(r.trace[entered]);
        // The overlay's end: "isOnLoading" written false after the entry.
        double gone = -1;
        for (auto* j : r.events("store", "key", "isOnLoading"))
            if (HostRun::t(j) >= t0 && json_is_false(json_object_get(j, "value"))) {
                gone = HostRun::t(j);
                break;
            }
        ASSERT_GE(gone, t0);
        EXPECT_LE(gone - t0, c.overlayGoneBy);
        size_t asked = 0, late = 0;
        for (auto* j : r.events("bridge-out")) {
            if (HostRun::str(j, "json").find("\"loadAdMobInterstitial\"") == std::string::npos) continue;
            if (HostRun::t(j) < t0) continue;
            ++asked;
            late += HostRun::t(j) > gone;
        }
        EXPECT_EQ(asked, c.interstitial ? 1u : 0u);
        EXPECT_EQ(late, 0u);
    }
}

TEST(HostPromotion, AServerThatRedirectsAndNeverStopsLeavesThePlainLook) {
    PromoServer server("redirect,endless");
    ASSERT_FALSE(server.url().empty());
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir,
            "at 8 wait-for @playBtn\n"
            "at 9 expect @exitAd_0 absent\n"
            "at 9 tap @playBtn\n"
            "at 13.5 key back\n"
            "at 14.5 tap @no\n"
            "at 15.5 tap @btns/1\n"
            "at 17 quit\n",
            "--no-render --promo-host " + server.url());
    ASSERT_EQ(r.status, 0) << r.err;
    // No picture came from elsewhere, the popup stayed down, and the game went on.
    for (auto* j : r.events("download")) EXPECT_FALSE(json_is_true(json_object_get(j, "ok"))) << HostRun::str(j, "url");
    EXPECT_EQ(r.count("animation", "name", "adIncoming"), 0u);
    EXPECT_EQ(r.count("animation", "file", "exitMenu.csb"), 2u);  // the plain panel opened and closed
    EXPECT_EQ(r.scenes().back(), "GamePlayScene1");
    EXPECT_TRUE(opened(r).empty());
}

// The privacy dialog's link, as shipped: it opens the page the app maker set,
// and nothing (no made-up address) when none was set.
TEST(HostPromotion, PrivacyLinkOpensTheSetPageOrNothing) {
    for (const std::string url : {"", "https://maker.example/privacy"}) {
        SCOPED_TRACE(url.empty() ? "none set" : url);
        const std::string dir = tt::test::freshDir(url.empty() ? "none" : "set");
        HostRun r;
        runHost(r, dir,
                "at 8 wait-for @privacyBtn\n"
                "at 9 tap @privacyBtn\n"
                "at 10.5 tap @modal/link\n"
                "at 11.5 quit\n",
                "--no-render" + (url.empty() ? std::string() : " --privacy-url " + url));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.count("animation", "name", "policyInComing"), 1u);
        EXPECT_EQ(opened(r), url.empty() ? std::vector<std::string>{} : std::vector<std::string>{url});
    }
}

// With the grown-ups' gate on, a child tapping the store links reaches no store.
TEST(HostPromotion, WithTheGateOnAChildTappingLinksOpensNothing) {
    PromoServer server;
    ASSERT_FALSE(server.url().empty());
    const std::string dir = tt::test::freshDir();
    HostRun r;
    runHost(r, dir,
            "at 9.2 tap 330 380\n"          // the promotion picture
            "at 10 expect @gate/digit5 visible\n"
            "at 10.5 tap @gate/digit5\n"    // a child's guess
            "at 11 tap 720 290\n"          // again, on an empty screen now
            "at 11.5 tap @moreGames\n"      // more games: the check again
            "at 12.5 key back\n"            // closes the check, not the app
            "at 13.5 tap @moreGames\n"
            "at 14.5 tap @gate/gateClose\n"
            "at 15.5 quit\n",
            "--no-render --grown-ups-gate --promo-host " + server.url());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.count("gate", "result", "shown"), 3u);
    EXPECT_EQ(r.count("gate", "result", "passed"), 0u);
    EXPECT_EQ(r.count("gate", "result", "closed"), 2u);
    EXPECT_TRUE(opened(r).empty());
    EXPECT_EQ(r.count("animation", "name", "exitIn"), 0u);  // the back key stayed with the check
}

}  // namespace
