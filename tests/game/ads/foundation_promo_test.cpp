// Promotion lists and pictures against a real HTTP server on loopback: the
// main loop runs on the simulated clock and is pumped until the completions
// have arrived (a frame cap, never a timed check).
#include "game/ads/Promotion.h"

#include <jansson.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "engine/base/TaskQueue.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/platform/network/InFlight.h"
#include "engine/renderer/Image.h"
#include "game/FoundationFixture.h"
#include "game/ads/PromoLists.h"
#include "support/LoopbackHttpServer.h"

using namespace tt::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kExitPath = "/kelpoworks_extra/universal/back_exit.xml";
constexpr const char* kStartPath = "/kelpoworks_extra/universal/start_universal_landscape.txt";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PromoTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        StoredSettings::writePolicyStartValues();
        StoredSettings::writeSplashStartValues();
        GameConfig::setPromotionHost(server.url("/"));
        pb::HttpClient::getInstance()->setTimeoutForRead(10);
    }
    void TearDown() override {
        pb::HttpClient::destroyInstance();
        GameFixture::TearDown();
    }

    // PNG bytes of a w × h picture in one colour.
    std::string png(int w, int h, uint8_t r = 200, const std::string& name = "src.png") {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = 100, px[i + 2] = 50, px[i + 3] = 255;
        pb::Image img;
        EXPECT_TRUE(img.initWithRawData(px.data(), w, h, false));
        std::string path = dir + "src/" + name;
        fs::create_directories(dir + "src");
        EXPECT_TRUE(img.saveToPng(path));
        return readAll(path);
    }

    // Trace events of one kind ("http", "download") so far.
    int traced(const std::string& kind) {
        std::ifstream in(dir + "trace.jsonl");
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            json_error_t err;
            json_t* j = json_loads(line.c_str(), 0, &err);
            if (!j) continue;
            const char* ev = json_string_value(json_object_get(j, "event"));
            n += ev && kind == ev;
            json_decref(j);
        }
        return n;
    }

    // Runs frames until pred holds. Network replies take real time, so each
    // frame yields a moment; the cap only stops a hung test.
    template <class Pred>
    bool pumpUntil(Pred pred, int maxFrames = 30000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    // Runs frames until no transfer is in flight and every completion has run
    // (a completion may start another transfer), so that a request or a
    // download the code should not have made shows in the checks after it.
    [[nodiscard]] bool settle() {
        return pumpUntil(
            [] { return pb::net::InFlight::count() == 0 && pb::TaskQueue::getInstance()->pending() == 0; });
    }

    std::string str(const char* k) { return store()->getStringForKey(k, "<unset>"); }
    bool flag(const char* k) { return store()->getBoolForKey(k, false); }

    LoopbackHttpServer server;
};

std::string startList(const std::string& thumbUrl, const std::string& adUrl) {
    return "promo=on|promo2=off|useCase=3|load=4|show=2|ids=com.a.b,com.c.d,com.e.f,com.g.h|thumb=" + thumbUrl +
           "|link=com.kelpo.game|img=" + adUrl;
}
std::string exitList(const std::string& imgUrl) {
    return "<ids>com.x.one,com.x.two,com.x.three,com.x.four</ids><img>" + imgUrl + "</img>";
}

}  // namespace

TEST_F(PromoTest, BothListsAndThreePicturesArriveAndAreNotFetchedTwice) {
    const std::string thumb = png(16, 16, 10, "t.png"), ad = png(64, 32, 20, "a.png"), exit = png(32, 32, 30, "e.png");
    server.ok("/pics/t.png", thumb);
    server.ok("/pics/a.png", ad);
    server.ok("/pics/e.png", exit);
    const std::string start = startList(server.url("/pics/t.png"), server.url("/pics/a.png"));
    const std::string exitText = exitList(server.url("/pics/e.png"));
    server.ok(kStartPath, start);
    server.ok(kExitPath, exitText);

    Promotion::instance()->callForLinks();
    ASSERT_TRUE(pumpUntil([&] {
        return flag(key::downloadAdImageComplete) && flag(key::downloadThumbImageComplete) &&
               flag(key::downloadExitImageComplete);
    }));

    EXPECT_EQ(str(key::rulesMetaResponce), start);
    EXPECT_EQ(str(key::rulesExitMetaResponce), exitText);
    EXPECT_EQ(store()->getIntegerForKey(key::useCase, -1), 3);
    EXPECT_EQ(store()->getIntegerForKey(key::load, -1), 4);
    EXPECT_EQ(store()->getIntegerForKey(key::show, -1), 2);
    EXPECT_TRUE(flag(key::laodingImages));
    struct Pic {
        const char* pathKey;
        const char* file;
        const std::string* bytes;
    };
    for (const Pic& p : {Pic{key::adImagePath, "adImage.png", &ad}, Pic{key::newImagePath, "newImage.png", &thumb},
                         Pic{key::exitImagePath, "exitImage.png", &exit}}) {
        SCOPED_TRACE(p.file);
        EXPECT_EQ(str(p.pathKey), dir + p.file);
        EXPECT_EQ(readAll(dir + p.file), *p.bytes);
        EXPECT_FALSE(fs::exists(dir + p.file + ".part"));
    }
    EXPECT_EQ(server.hits(kStartPath), 1);
    EXPECT_EQ(server.hits(kExitPath), 1);

    // The next exit menu asks again: with every picture in place nothing is requested.
    Promotion::instance()->callForLinks();
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.hits(kStartPath), 1);
    EXPECT_EQ(server.hits(kExitPath), 1);
    for (const char* p : {"/pics/t.png", "/pics/a.png", "/pics/e.png"}) EXPECT_EQ(server.hits(p), 1) << p;
}

// A list that fails leaves the stored text as it was and clears the loading flag.
TEST_F(PromoTest, FailedListRequestsKeepStoredTextsAndClearLoading) {
    struct Case {
        const char* name;
        LoopbackHttpServer::Route route;
    };
    const Case cases[] = {
        {"404", {LoopbackHttpServer::Mode::Normal, 404, "gone"}},
        {"500 with a list body", {LoopbackHttpServer::Mode::Normal, 500, startList("http://h/t.png", "")}},
        {"never answers", {LoopbackHttpServer::Mode::Silent, 200, ""}},
        {"cut short", {LoopbackHttpServer::Mode::CutShort, 200, "promo=on|promo2=on"}},
        {"far too long", {LoopbackHttpServer::Mode::Normal, 200, std::string(100000, '|')}},
    };
    pb::HttpClient::getInstance()->setTimeoutForRead(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Promotion::destroyInstance();
        StoredSettings::writeSplashStartValues();
        store()->setStringForKey(key::rulesMetaResponce, "earlier start list");
        store()->setStringForKey(key::rulesExitMetaResponce, "earlier exit list");
        store()->setIntegerForKey(key::useCase, 2);
        server.route(kStartPath, c.route);
        server.route(kExitPath, c.route);
        const int before = traced("http");

        Promotion::instance()->callForLinks();
        ASSERT_TRUE(pumpUntil([&] { return traced("http") >= before + 2; }));
        ASSERT_TRUE(settle());

        EXPECT_EQ(str(key::rulesMetaResponce), "earlier start list");
        EXPECT_EQ(str(key::rulesExitMetaResponce), "earlier exit list");
        EXPECT_FALSE(flag(key::laodingImages));
        EXPECT_EQ(store()->getIntegerForKey(key::useCase, -1), 2);
        for (const char* k : {key::adImagePath, key::newImagePath, key::exitImagePath}) EXPECT_EQ(str(k), kStoredNull);
        EXPECT_EQ(traced("download"), 0);
    }
}

// A picture that cannot be used leaves the default look: its path reads
// "NULL", its flag false, and no file stays under its name.
TEST_F(PromoTest, UnusablePictureFallsBackToTheDefaultLook) {
    struct Case {
        const char* name;
        LoopbackHttpServer::Route route;
    };
    const std::string good = png(8, 8);
    const Case cases[] = {
        {"not a picture", {LoopbackHttpServer::Mode::Normal, 200, "<html>hello</html>"}},
        {"PNG cut in the middle", {LoopbackHttpServer::Mode::Normal, 200, good.substr(0, good.size() / 2)}},
        {"too wide to decode", {LoopbackHttpServer::Mode::Normal, 200, png(4000, 2)}},
        {"over the byte limit", {LoopbackHttpServer::Mode::Normal, 200, std::string(5u << 20, 'x')}},
        {"transfer cut short", {LoopbackHttpServer::Mode::CutShort, 200, good}},
        {"404", {LoopbackHttpServer::Mode::Normal, 404, ""}},
    };
    // Only the big promotion picture: the thumbnail field is empty and the
    // exit list names no picture.
    server.ok(kStartPath, startList("", server.url("/pics/a.png")));
    server.ok(kExitPath, exitList(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Promotion::destroyInstance();
        StoredSettings::writeSplashStartValues();
        server.route("/pics/a.png", c.route);
        const int before = traced("download");

        Promotion::instance()->callForLinks();
        ASSERT_TRUE(pumpUntil([&] { return traced("download") > before; }));
        ASSERT_TRUE(settle());

        EXPECT_EQ(str(key::adImagePath), kStoredNull);
        EXPECT_FALSE(flag(key::downloadAdImageComplete));
        EXPECT_FALSE(fs::exists(dir + "adImage.png"));
        EXPECT_FALSE(fs::exists(dir + "adImage.png.part"));
        EXPECT_FALSE(Promotion::isUsablePicture(dir + "adImage.png"));
        // Neither of the other pictures was asked for.
        EXPECT_EQ(str(key::newImagePath), kStoredNull);
        EXPECT_EQ(str(key::exitImagePath), kStoredNull);
        EXPECT_EQ(traced("download"), before + 1);
    }

    // The same address serving a good picture on the next run works.
    Promotion::destroyInstance();
    StoredSettings::writeSplashStartValues();
    server.ok("/pics/a.png", good);
    Promotion::instance()->callForLinks();
    ASSERT_TRUE(pumpUntil([&] { return flag(key::downloadAdImageComplete); }));
    EXPECT_EQ(str(key::adImagePath), dir + "adImage.png");
    EXPECT_EQ(readAll(dir + "adImage.png"), good);
}

TEST_F(PromoTest, HostileListFieldsAreCutCheckedAndNeverFetched) {
    const std::string good = png(8, 8);
    server.ok("/pics/e.png", good);
    server.ok("/pics/t.png", good);
    const std::string longId(5000, 'a');
    const std::string start = "promo=on|promo2=on|useCase=three|load=7x|show=9|ids=com.good.app,../../etc/passwd,"
                              "javascript:alert(1)," + longId + ",extra.id|thumb=file:///etc/passwd"
                              "|link=market://details?id=x&y|img=ftp://127.0.0.1/a.png";
    // A climbing path in the address: the file still lands as exitImage.png.
    const std::string exitText = "<ids>a.b,c d,e/f,g.h</ids><img>" + server.url("/pics/../pics/e.png") + "</img>";
    server.ok(kStartPath, start);
    server.ok(kExitPath, exitText);
    store()->setIntegerForKey(key::load, 5);

    Promotion::instance()->callForLinks();
    ASSERT_TRUE(pumpUntil([&] { return flag(key::downloadExitImageComplete); }));
    ASSERT_TRUE(settle());

    // Stored verbatim: the popup parses it again itself.
    EXPECT_EQ(str(key::rulesMetaResponce), start);
    // Not decimal: the earlier values stay. A good number still counts.
    EXPECT_EQ(store()->getIntegerForKey(key::useCase, -1), 2);
    EXPECT_EQ(store()->getIntegerForKey(key::load, -1), 5);
    EXPECT_EQ(store()->getIntegerForKey(key::show, -1), 9);
    // file:// and ftp:// are never fetched, and their keys keep the launch value.
    EXPECT_EQ(str(key::newImagePath), kStoredNull);
    EXPECT_EQ(str(key::adImagePath), kStoredNull);
    EXPECT_EQ(traced("download"), 1);
    EXPECT_EQ(str(key::exitImagePath), dir + "exitImage.png");
    EXPECT_EQ(readAll(dir + "exitImage.png"), good);
    // Nothing else was written next to or above the writable folder.
    std::set<std::string> files;
    for (auto& e : fs::directory_iterator(dir)) files.insert(e.path().filename().string());
    for (const char* f : {"exitImage.png", "src", "trace.jsonl", "tinytown.sqlite"}) files.erase(f);
    for (auto it = files.begin(); it != files.end();)
        it = it->rfind("tinytown.sqlite", 0) == 0 ? files.erase(it) : std::next(it);
    EXPECT_TRUE(files.empty()) << *files.begin();

    // The parsed fields: cut to the limits, and only a package-shaped id is usable in a link.
    promo::StartList l = promo::parseStartList(start);
    EXPECT_TRUE(l.firstSwitchOn && l.secondSwitchOn);
    EXPECT_EQ(l.newAppIds[0], "com.good.app");
    // The whole field is cut, so the long id ends where the field's limit falls.
    EXPECT_EQ(l.values[5].size(), promo::kMaxFieldBytes);
    EXPECT_GT(l.newAppIds[3].size(), 1000u);
    EXPECT_EQ(l.newAppIds[3], std::string(l.newAppIds[3].size(), 'a'));
    const bool usable[] = {true, false, false, false};  // the long one is cut, still too long
    for (int i = 0; i < 4; ++i) EXPECT_EQ(promo::isValidAppId(l.newAppIds[i]), usable[i]) << l.newAppIds[i];
    EXPECT_FALSE(promo::isFetchableUrl(l.thumbImageUrl));
    EXPECT_FALSE(promo::isFetchableUrl(l.promoImageUrl));
    EXPECT_FALSE(promo::isValidAppId(l.promoLink));
    promo::ExitList e = promo::parseExitList(exitText);
    const bool exitUsable[] = {true, false, false, true};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(promo::isValidAppId(e.ids[i]), exitUsable[i]) << e.ids[i];

    // A file name other than the three fixed ones is never written.
    const int before = traced("download");
    Promotion::instance()->downloadImageFromUrl({server.url("/pics/t.png")}, {"../escape.png"}, "thumbLoader");
    Promotion::instance()->downloadImageFromUrl({server.url("/pics/t.png")}, {"sub/newImage.png"}, "thumbLoader");
    ASSERT_TRUE(settle());
    EXPECT_EQ(traced("download"), before);
    EXPECT_EQ(server.hits("/pics/t.png"), 0);
    EXPECT_FALSE(fs::exists(fs::path(dir).parent_path().parent_path() / "escape.png"));
}

// The parser's own limits, straight on text.
TEST(PromoLists, FieldsAreCutToTheirLimits) {
    struct Case {
        const char* name;
        std::string text;
        int fields;
        std::string value2;
    };
    const Case cases[] = {
        {"any key before the value", "a|b|weird key=3", 3, "3"},
        {"value after the last of three '='", "a|b|x=y=z=4", 3, "4"},
        {"a fourth '=' ends the value", "a|b|w=x=y=5=6", 3, "5"},
        {"more than nine fields", "0|1|2|3|4|5|6|7|8|9|10|11", 9, "2"},
        {"one field", "on", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        promo::StartList l = promo::parseStartList(c.text);
        EXPECT_EQ(l.fieldCount, c.fields);
        EXPECT_EQ(l.values[2], c.value2);
    }
    promo::StartList huge = promo::parseStartList("a|b|" + std::string(100000, '7'));
    EXPECT_EQ(huge.values[2].size(), promo::kMaxFieldBytes);
    EXPECT_FALSE(huge.useCase.has_value());
    EXPECT_EQ(promo::parseDecimal("2147483648"), std::nullopt);
    EXPECT_EQ(promo::parseDecimal("-2147483648"), INT_MIN);
    EXPECT_EQ(promo::parseDecimal(" 12 "), 12);
    EXPECT_EQ(promo::parseDecimal("0x10"), std::nullopt);

    promo::ExitList e = promo::parseExitList("<ids>a,b,c,d</ids><img>http://h/e.png</img>,x,y,z,w,v,u,t,s,r,q");
    EXPECT_EQ(e.ids[3], "d");
    EXPECT_EQ(e.imageUrl, "http://h/e.png");
    promo::ExitList noClose = promo::parseExitList("<ids>a,b,c,d</ids><img>http://h/e.png");
    EXPECT_EQ(noClose.imageUrl, "");
}

// The two on/off switches are read each from its own field.
TEST(PromoLists, EachSwitchComesFromItsOwnField) {
    struct Case {
        const char* text;
        bool first, second;
    };
    const Case cases[] = {
        {"on|on|2|5|1", true, true},   {"on|off|2|5|1", true, false}, {"off|on|2|5|1", false, true},
        {"off|off|2|5|1", false, false}, {" on | on ", true, true},   {"on", true, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        promo::StartList l = promo::parseStartList(c.text);
        EXPECT_EQ(l.firstSwitchOn, c.first);
        EXPECT_EQ(l.secondSwitchOn, c.second);
    }
}

// A server that never stops talking: each list is read to its own 16 KiB cap,
// not to the client's general limit, and is refused.
TEST_F(PromoTest, EndlessListsAreCutAtSixteenKibibytes) {
    server.route(kStartPath, {LoopbackHttpServer::Mode::Endless, 200, ""});
    server.route(kExitPath, {LoopbackHttpServer::Mode::Endless, 200, ""});
    Promotion::instance()->callForLinks();
    ASSERT_TRUE(pumpUntil([&] { return traced("http") >= 2; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(str(key::rulesMetaResponce), kStoredNull);
    EXPECT_EQ(str(key::rulesExitMetaResponce), kStoredNull);
    EXPECT_FALSE(flag(key::laodingImages));
    for (const char* path : {kStartPath, kExitPath}) {
        ASSERT_TRUE(pumpUntil([&] { return server.sentBytes(path) > 0; }));
        EXPECT_LT(server.sentBytes(path), size_t(8) << 20) << path;
    }
}

TEST_F(PromoTest, UnfinishedPicturesOfTheLastRunAreRemovedAtStart) {
    Promotion::destroyInstance();
    for (const char* f : {"adImage.png.part", "newImage.png.part", "exitImage.png.part", "other.part"})
        std::ofstream(dir + f) << "half";
    Promotion::instance();
    for (const char* f : {"adImage.png.part", "newImage.png.part", "exitImage.png.part"})
        EXPECT_FALSE(fs::exists(dir + f)) << f;
    EXPECT_TRUE(fs::exists(dir + "other.part"));  // not ours
}
