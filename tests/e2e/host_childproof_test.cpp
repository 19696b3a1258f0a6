// Played as a child plays: quick taps, double taps, taps on what is moving
// away, a finger outside the screen, the back key mid-step. Each row is a
// short script from launch (the committed playthroughs bring it to the step)
// and what must hold on the trace and the node tree afterwards.
#include <gtest/gtest.h>
#include <jansson.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/HostRun.h"
#include "e2e/PromoServer.h"
#include "support/TestEnv.h"

namespace {

using namespace tt::test::e2e;

// Launch, title, map, activity n.
std::string toActivity(int n) {
    return "at 8 wait-for @playBtn\nat 9 tap @playBtn\nat 13.5 tap @btns/" + std::to_string(n) + "\n";
}

using Check = std::function<void(const HostRun&)>;

struct Row {
    const char* name;
    std::string script;
    const char* options;
    Check check;
    bool promo = false;  // against the sample promotion server (pictures, full exit panel)
};

// Rows print as their name in test output.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

size_t count(const HostRun& r, const char* kind, const char* field, const std::string& value) {
    return r.count(kind, field, value);
}

// Events of that kind and value in [from, to).
size_t within(const HostRun& r, const char* kind, const char* field, const std::string& value, double from,
              double to) {
    return r.countWithin(kind, field, value, from, to);
}

double firstTime(const HostRun& r, const char* kind, const char* field, const std::string& value) {
    auto e = r.events(kind, field, value);
    return e.empty() ? -1 : HostRun::t(e[0]);
}

// The x of the last resolve of a reference.
double lastX(const HostRun& r, const std::string& ref) {
    auto e = r.events("resolve", "ref", ref);
    return e.empty() ? -1e9 : json_number_value(json_object_get(e.back(), "x"));
}

// One reward popup: it arrives once, with one congratulation.
void onePopup(const HostRun& r) {
    EXPECT_EQ(count(r, "animation", "name", "ToyRewardGiven"), 1u) << "one reward popup";
    EXPECT_EQ(count(r, "sound", "file", "sounds/congradulation.mp3"), 1u);
}

const char* kClick = "sounds/selection.mp3";

std::vector<Row> rows() {
    std::vector<Row> t;

    // ---- activity 1 -------------------------------------------------------
    // The tick, a pattern while the grid slides away, the tick again 2.5 s on:
    // the grid leaves once, and nothing of the grid answers after the tick.
    const std::string a1Tick = upTo("activity1_playthrough.txt", 52.5) +
                               "at 52.5 tap @tickBtn\n"
                               "at 52.7 tap @shirt3\n"
                               "at 55 tap @tickBtn\n";
    t.push_back({"Activity1PatternDuringTheGridsExit",
                 a1Tick + "at 58 tap @shirt4\nat 60 expect @tickBtn hidden\nat 60.5 quit\n",
                 "--no-render", [](const HostRun& r) {
                     EXPECT_EQ(count(r, "animation", "name", "dressGridGo"), 1u);
                     const double go = firstTime(r, "animation", "name", "dressGridGo");
                     EXPECT_EQ(within(r, "sound", "file", kClick, go + 0.05, 1e9), 0u)
                         << "no pattern or tick answers after the tick";
                     EXPECT_EQ(count(r, "animation", "name", "combAni"), 1u);
                 }});
    // Then the rest of the activity: a pot over where the grid was, and pots
    // after the cap is done.
    t.push_back({"Activity1PotsAnswerOnlyInTheirStep",
                 a1Tick + upTo("activity1_playthrough.txt", 88).substr(upTo("activity1_playthrough.txt", 56).size()) +
                     "at 77.2 expect @tickBtn hidden\n"
                     // the cap is done at about 88.4 s, the brush lifts at about 89.1 s
                     "at 89.15 tap @color3\n"
                     "at 89.6 tap @color1\n"
                     "at 90.2 tap @color4\n"
                     "at 92 wait-for @levelUp/home\n"
                     "at 95 quit\n",
                 "--no-render", [](const HostRun& r) {
                     EXPECT_EQ(count(r, "animation", "name", "brushCome"), 1u) << "a finished step never answers again";
                     EXPECT_EQ(count(r, "animation", "name", "paintingDone"), 1u);
                     EXPECT_EQ(count(r, "animation", "name", "dressGridGo"), 1u);
                     onePopup(r);
                 }});

    // ---- dress-up: the characters end on their places ---------------------
    // Chosen girl 2 (button 1): she stands front centre, girl 1 right, the boy left.
    auto onPlaces = [](const HostRun& r) {
        EXPECT_NEAR(lastX(r, "@girl3"), 492, 1.0);
        EXPECT_NEAR(lastX(r, "@girl1"), 692, 1.0);
        EXPECT_NEAR(lastX(r, "@boy"), 337, 1.0);
    };
    const std::string where = "at 26 tap @girl1\nat 26.1 tap @girl3\nat 26.2 tap @boy\nat 26.5 quit\n";
    t.push_back({"DressUpDoubleTapOnACharacterButton",
                 toActivity(2) + "at 19.8 wait-for @btn1\nat 24 tap @btn1\nat 24.1 tap @btn1\n" + where, "--no-render",
                 onPlaces});
    t.push_back({"DressUpTwoCharacterButtonsWithin0.3s",
                 toActivity(2) + "at 19.8 wait-for @btn1\nat 24 tap @btn1\nat 24.15 tap @btn2\n" + where, "--no-render",
                 onPlaces});

    // ---- one reward popup per visit ---------------------------------------
    t.push_back({"CupcakeCategoryWhileTheTickSlidesOut",
                 upTo("cupcake_playthrough.txt", 83.5) +
                     "at 83.5 tap @tick\n"
                     "at 83.7 tap @btn2\n"
                     "at 84.3 tap @tick\n"
                     "at 88 quit\n",
                 "--no-render", [](const HostRun& r) {
                     onePopup(r);
                     EXPECT_EQ(count(r, "animation", "name", "btnsBack"), 1u);
                 }});
    t.push_back({"IceCreamDecorationAfterTheTick",
                 upTo("icecream_playthrough.txt", 79) +
                     "at 79 tap @tickBtn\n"
                     "at 79.2 tap @btn1\n"
                     "at 79.6 tap @iceCreamMaking/dec2\n"
                     "at 81 tap @tickBtn\n"
                     "at 84 quit\n",
                 "--no-render", [](const HostRun& r) {
                     onePopup(r);
                     EXPECT_EQ(count(r, "animation", "name", "tickPress"), 1u);
                 }});
    t.push_back({"BedtimeBlanketAfterTheTick",
                 upTo("sleep_playthrough.txt", 89) +
                     "at 89 tap @tickBtn\n"
                     "at 89.3 tap @blnkt3\n"
                     "at 90 tap @tickBtn\n"
                     "at 91.5 tap @lamp2\n"
                     "at 93 tap @lamp2\n"
                     "at 97 tap @lamp2\n"
                     "at 98 quit\n",
                 "--no-render", [](const HostRun& r) {
                     onePopup(r);
                     EXPECT_EQ(count(r, "animation", "name", "blanketGridOut"), 1u);
                     EXPECT_EQ(count(r, "animation", "name", "charSleep"), 1u);
                 }});

    // ---- nothing under an open panel answers ------------------------------
    // Back during a decoration's flight; the landing must not let a tap on a
    // decoration under the panel start a flight.
    t.push_back({"IceCreamDecorationUnderTheExitPanel",
                 upTo("icecream_playthrough.txt", 71.2) +
                     "at 71.2 tap @iceCreamMaking/dec3\n"
                     "at 71.4 key back\n"
                     "at 72.5 tap @iceCreamMaking/dec4\n"
                     "at 73 tap @iceCreamMaking/dec5\n"
                     "at 74 quit\n",
                 "--no-render", [](const HostRun& r) {
                     EXPECT_EQ(within(r, "sound", "file", kClick, 71.3, 1e9), 0u) << "no flight under the panel";
                     EXPECT_EQ(within(r, "sound", "file", "sounds/completion.mp3", 71.3, 1e9), 1u)
                         << "the first decoration lands once";
                 }});

    // Back while a piece is dragged: it is not dropped under the panel.
    t.push_back({"Activity1PieceDraggedOnUnderTheExitPanel",
                 upTo("activity1_playthrough.txt", 37) + "at 37 drag @item1 @dummyShirt 0.6\nat 37.1 key back\n"
                                                         "at 39 quit\n",
                 "--no-render", [](const HostRun& r) {
                     EXPECT_EQ(count(r, "animation", "name", "exitIn"), 1u);
                     EXPECT_EQ(count(r, "animation", "name", "itemMove1"), 0u);
                 }});

    // ---- the camera ---------------------------------------------------------
    t.push_back({"DishWashCameraTwiceOneFrameApart",
                 toActivity(9) + "at 22 wait-for @=capture.png\nat 22.1 tap @=capture.png\nat 22.167 tap @=capture.png\n"
                                 "at 23 tap @=capture.png\nat 25 quit\n",
                 "--headless", [](const HostRun& r) {
                     EXPECT_EQ(count(r, "sound", "file", "sounds/camera.mp3"), 1u) << "one capture per tap burst";
                     EXPECT_EQ(r.events("capture").size(), 1u);
                 }});
    t.push_back({"FailedCaptureBringsHomeBack",
                 toActivity(9) + "at 22 wait-for @=capture.png\nat 22.1 tap @=capture.png\n"
                                 "at 23 expect @=home.png visible\nat 23 expect @=next.png visible\n"
                                 "at 23.5 tap @=capture.png\nat 24.5 tap @=home.png\nat 26 quit\n",
                 "--no-render", [](const HostRun& r) {
                     EXPECT_EQ(count(r, "sound", "file", "sounds/camera.mp3"), 2u) << "the camera answers again";
                     const auto s = r.scenes();
                     ASSERT_FALSE(s.empty());
                     EXPECT_EQ(s.back(), "GamePlaySceneSelection") << "home answers";
                 }});

    // The dress-up camera takes its own capture: its button sets come back too.
    t.push_back({"DressUpFailedCaptureBringsEverythingBack",
                 toActivity(2) + "at 19.8 wait-for @btn1\nat 21 tap @=camera.png\n"
                                 "at 22 expect @girl1Btns visible\nat 22 expect @=camera.png visible\n"
                                 "at 22.5 tap @=camera.png\nat 23.5 quit\n",
                 "--no-render", [](const HostRun& r) {
                     EXPECT_EQ(count(r, "sound", "file", "sounds/capture.mp3"), 2u) << "the camera answers again";
                 }});

    // The last activity's capture is the reward popup's: the popup comes back.
    t.push_back({"BedtimeFailedFinalCaptureBringsThePopupBack",
                 upTo("sleep_playthrough.txt", 98.5) + "at 98.5 tap @levelUp/capture\n"
                                                       "at 99.5 expect @levelUp/capture visible\n"
                                                       "at 100 tap @levelUp/home\nat 102 quit\n",
                 "--no-render", [](const HostRun& r) {
                     const auto s = r.scenes();
                     ASSERT_FALSE(s.empty());
                     EXPECT_EQ(s.back(), "GamePlaySceneSelection") << "the popup's home answers";
                 }});

    // ---- a hint meant for a released item -----------------------------------
    // Let go off the target, grab it again within 0.5 s and hold it.
    t.push_back({"ShoppingItemGrabbedAgainBeforeItsHint",
                 toActivity(3) + "at 19.5 wait-for @girl\nat 20.5 drag @f1 420 420 0.3\n"
                                 "at 21.05 drag @f1 440 440 1.5\nat 23 quit\n",
                 "--no-render", [](const HostRun& r) {
                     const double regrab = 21.05;
                     EXPECT_EQ(within(r, "animation", "name", "indication3", regrab, regrab + 1.5), 0u)
                         << "no ring on the empty shelf spot while the item is held";
                 }});
    // Let go, grab it again and place it within 0.5 s: no pulse after landing.
    auto noPulseAfterLanding = [](const char* move, const char* pulse) {
        return [move, pulse](const HostRun& r) {
            const double landed = firstTime(r, "animation", "name", move);
            ASSERT_GT(landed, 0) << move;
            EXPECT_EQ(within(r, "animation", "name", pulse, landed, 1e9), 0u) << pulse << " after " << move;
        };
    };
    t.push_back({"PizzaToppingPlacedBeforeItsHint",
                 upTo("pizza_playthrough.txt", 97) + "at 97 drag @item1 60 400 0.2\nat 97.4 drag @item1 @plate1 0.2\n"
                                                     "at 100 quit\n",
                 "--no-render", noPulseAfterLanding("itemMove1", "itemAni1")});
    t.push_back({"PartyItemPlacedBeforeItsHint",
                 upTo("party_playthrough.txt", 48) +
                     "at 48 drag @item1 60 520 0.2\nat 48.4 drag @item1 @tableDummy 0.2\nat 51 quit\n",
                 "--no-render", noPulseAfterLanding("itemMove1", "itemAni1")});
    t.push_back({"BedtimeBrushGrabbedAgainBeforeItsHint",
                 toActivity(10) + "at 20 tap @dress1\nat 22.5 tap @dress2\nat 25 tap @dress3\nat 28.5 tap @tube\n"
                                  "at 33.5 drag @brush 500 400 0.2\nat 33.95 drag @brush 520 420 1.5\nat 37 quit\n",
                 "--no-render", [](const HostRun& r) {
                     EXPECT_EQ(within(r, "animation", "name", "brushAni", 33.95, 35.45), 0u)
                         << "the brush's hint never plays while it is held";
                 }});
    // ---- the title's panels ---------------------------------------------------
    // "no" on the exit panel lies over play: only the panel answers.
    t.push_back({"TitleExitPanelNoOverPlay",
                 "at 8 wait-for @playBtn\nat 13 key back\nat 14 tap @text/no\nat 14.8 tap @text/no\nat 17 quit\n",
                 "--no-render", [](const HostRun& r) {
                     for (const auto& s : r.scenes()) EXPECT_NE(s, "GamePlaySceneSelection");
                     EXPECT_EQ(count(r, "animation", "name", "exitOut"), 1u) << "the panel closed";
                 }});

    // The full panel of the promotion popup: "rate us" lies over play too. The
    // first back closes the picture, the second the privacy state, the third
    // opens the panel.
    t.push_back({"TitlePromotionPanelRateUsAndNoOverPlay",
                 "at 8 wait-for @playBtn\nat 10 key back\nat 12 key back\nat 13 key back\n"
                 "at 14.5 tap @text/rateus\nat 15.5 key back\nat 16.5 tap @text/no\nat 18 quit\n",
                 "--headless",
                 [](const HostRun& r) {
                     for (const auto& s : r.scenes()) EXPECT_NE(s, "GamePlaySceneSelection");
                     EXPECT_EQ(count(r, "open-url", "url", "market://details?id=net.kelpoworks.TinyTownTales"), 1u);
                     EXPECT_EQ(count(r, "animation", "name", "exitOut"), 2u) << "both taps closed the panel";
                 },
                 true});

    // The new-app strip does not lie over more games: a tap there opens the
    // maker's list. (The strip answers once the picture and the privacy state
    // are closed; its picture needs drawing.)
    t.push_back({"TitleMoreGamesNotUnderTheNewAppStrip",
                 "at 8 wait-for @playBtn\nat 10 key back\nat 12 key back\nat 13.5 tap @moreGames\nat 15 quit\n",
                 "--headless",
                 [](const HostRun& r) {
                     auto urls = r.events("open-url");
                     ASSERT_EQ(urls.size(), 1u);
                     EXPECT_EQ(HostRun::str(urls[0], "url"), "market://search?q=pub:Kelpo+Works");
                 },
                 true});

    // ---- the host: a finger outside the frame -------------------------------
    t.push_back({"FingerBelowTheFrameHitsNothing",
                 // after the tick the shirts wait just above the frame
                 upTo("activity1_playthrough.txt", 53) + "at 57 tap 470 726\nat 57.5 tap 590 726\n"
                                                         "at 58.5 expect @tickBtn hidden\nat 59 quit\n",
                 "--no-render", [](const HostRun& r) {
                     EXPECT_EQ(within(r, "sound", "file", kClick, 56.9, 1e9), 0u) << "no shirt answers";
                 }});
    return t;
}

class ChildProof : public ::testing::TestWithParam<Row> {};

TEST_P(ChildProof, ScriptEndsInASoundState) {
    const Row& row = GetParam();
    const std::string dir = tt::test::freshDir();
    HostRun r;
    std::string options = row.options;
    std::unique_ptr<PromoServer> server;
    if (row.promo) {
        server = std::make_unique<PromoServer>();
        ASSERT_FALSE(server->url().empty()) << "no promotion server";
        options += " --promo-host " + server->url();
    }
    runHost(r, dir, row.script, options);
    ASSERT_EQ(r.status, 0) << r.err;
    row.check(r);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChildProof, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
