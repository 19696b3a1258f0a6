/*
 * Drives HttpClient, Downloader and the transfer holding of InFlight, mostly with real transfers
 * against a loopback server. Transfers run on workers, and their completions wait in TaskQueue
 * until the test thread runs them. Tests therefore use waitFor to watch a state without running
 * completions, and pumpUntil or runPending to let the callbacks happen. That gap is what the
 * destroy and release tests rely on: they act once a completion is queued but has not run. The
 * client, the queue and the chosen backend are shared state, which the fixture resets around each
 * test.
 */
#include "engine/platform/network/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/base/Ref.h"
#include "engine/platform/network/Downloader.h"
#include "engine/platform/network/InFlight.h"
#include "engine/platform/network/Transport.h"
#include "engine/platform/network/null/NullTransport.h"
#include "engine/platform/trace/Trace.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"
#include "tests/engine/platform/PlatformTestUtil.h"

using namespace pb;
using tt::test::LoopbackHttpServer;
using Mode = LoopbackHttpServer::Mode;
namespace fs = std::filesystem;

namespace {

// The starting code of -1 differs from the 0 reported for a failed transfer, so a completion that
// never ran cannot pass for a failure.
struct Outcome {
    bool called = false;
    HttpClient* client = nullptr;
    bool succeed = false;
    long code = -1;
    std::string body, tag, error;
};

// The caller owns the returned hold and releases it after send(). The callback keeps the raw out
// pointer, so the Outcome must live until the completion has run or been dropped.
HttpRequest* makeRequest(const std::string& url, Outcome* out, Ref* target = nullptr) {
    auto* r = new HttpRequest();
    r->setUrl(url);
    r->setTag("Get Response");
    r->setRequestType(HttpRequest::Type::GET);
    if (target) r->setTarget(target);
    r->setResponseCallback([out](HttpClient* c, HttpResponse* resp) {
        out->called = true;
        out->client = c;
        out->succeed = resp->isSucceed();
        out->code = resp->getResponseCode();
        // The bytes are copied out, so that the checks do not depend on the response living past
        // the callback.
        out->body.assign(resp->getResponseData()->begin(), resp->getResponseData()->end());
        out->tag = resp->getHttpRequest()->getTag();
        out->error = resp->getErrorBuffer();
    });
    return r;
}

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A test that stopped early may have left the null backend in place, so curl is chosen
        // anew each time.
        ASSERT_TRUE(net::useBackend("curl"));
        HttpClient::destroyInstance();
        TaskQueue::getInstance()->clear();
        dir = tt::test::freshDir();
        logs = std::make_unique<tt::test::LogCapture>();
    }
    void TearDown() override {
        // The client goes first and the queue is cleared after it, so completions it had already
        // queued cannot run in a later test. Closing the trace covers a test that stopped while it
        // was open.
        HttpClient::destroyInstance();
        TaskQueue::getInstance()->clear();
        Trace::close();
    }
    LoopbackHttpServer server;
    std::string dir;
    std::unique_ptr<tt::test::LogCapture> logs;
};

// A bare Ref: the tests need nothing from a target but its lifetime.
class Target : public Ref {
public:
    bool init() { return true; }
};

TEST_F(NetworkTest, HttpOutcomes) {
    server.ok("/list.txt", "a=on|b=on|c=3");
    server.route("/missing", {Mode::Normal, 404, "nope"});
    server.route("/cut", {Mode::CutShort, 200, "partial body"});
    server.route("/tofile", {Mode::Redirect, 302, "file:///etc/passwd"});
    server.route("/hop", {Mode::Redirect, 302, server.url("/list.txt")});
    server.route("/silent", {Mode::Silent, 200, ""});
    // A second server on its own port has the same path with another body, so following the
    // redirect would show both in the body and in its hit count.
    LoopbackHttpServer other;
    other.ok("/list.txt", "elsewhere");
    server.route("/away", {Mode::Redirect, 302, other.url("/list.txt")});
    // This leads back to the same port under another host name, so the rule compares the name as
    // written and not the machine it reaches.
    server.route("/byname", {Mode::Redirect, 302, "http://localhost:" + std::to_string(server.port()) + "/list.txt"});
    // Chains of same-host hops: /c0 → /c1 → … → /list.txt.
    for (int n : {5, 6}) {
        // With n = 5 the hops are /chain5-0 to /chain5-4, and the last points at /list.txt, which
        // makes five redirects. With n = 6, /chain6-5 sends the sixth.
        std::string prefix = "/chain" + std::to_string(n) + "-";
        for (int i = 0; i < n; ++i)
            server.route(prefix + std::to_string(i),
                         {Mode::Redirect, 302, i + 1 < n ? server.url(prefix + std::to_string(i + 1)) : server.url("/list.txt")});
    }
    std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::refusedPort()) + "/x";

    // A complete answer keeps its status and body even when it is not a success, as with 404.
    // Whatever ends without a usable answer reports code 0 and an empty body, including a body cut
    // short after a 200.
    struct Case { const char* name; std::string url; bool succeed; long code; std::string body; };
    const Case cases[] = {
        {"200", server.url("/list.txt"), true, 200, "a=on|b=on|c=3"},
        {"404 keeps status and body", server.url("/missing"), false, 404, "nope"},
        {"cut short is no response", server.url("/cut"), false, 0, ""},
        {"redirect to file refused", server.url("/tofile"), false, 0, ""},
        {"redirect to http followed", server.url("/hop"), true, 200, "a=on|b=on|c=3"},
        {"redirect to another port refused", server.url("/away"), false, 0, ""},
        {"redirect to another host name refused", server.url("/byname"), false, 0, ""},
        {"five same-host redirects followed", server.url("/chain5-0"), true, 200, "a=on|b=on|c=3"},
        {"a sixth redirect refused", server.url("/chain6-0"), false, 0, ""},
        {"silent server ends by total timeout", server.url("/silent"), false, 0, ""},
        {"refused port", refused, false, 0, ""},
        {"file scheme never fetched", "file:///etc/passwd", false, 0, ""},
    };
    std::string trace = dir + "trace.jsonl";
    ASSERT_TRUE(Trace::open(trace));
    auto* client = HttpClient::getInstance();
    client->setTimeoutForConnect(4);
    // The silent route never answers, so this short limit is what ends that request, well inside
    // the 30 seconds allowed for the whole table.
    client->setTimeoutForRead(2);
    // Sized in full before the loop, because the callbacks keep pointers to the elements and
    // growth would move them.
    std::vector<Outcome> out(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* r = makeRequest(cases[i].url, &out[i]);
        client->send(r);
        // The client keeps its own hold while the request is in flight, so the test can let go at
        // once.
        r->release();
    }
    ASSERT_TRUE(tt::test::pumpUntil([&] {
        for (auto& o : out)
            if (!o.called) return false;
        return true;
    }, 30));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(out[i].client, client);
        EXPECT_EQ(out[i].succeed, cases[i].succeed);
        EXPECT_EQ(out[i].code, cases[i].code);
        EXPECT_EQ(out[i].body, cases[i].body);
        EXPECT_EQ(out[i].tag, "Get Response");
        if (!cases[i].succeed) {
            EXPECT_FALSE(out[i].error.empty());
        }
    }
    // Closed before it is read back, so that the file is complete.
    Trace::close();
    tt::test::TraceLines t(trace);
    // One line per request, including those refused before any transfer, such as the file scheme.
    EXPECT_EQ(t.ofKind("http").size(), std::size(cases));
    EXPECT_EQ(server.hits("/silent"), 1);
    EXPECT_EQ(other.hits("/list.txt"), 0);
    EXPECT_EQ(server.hits("/chain6-5"), 1);  // the sixth hop is asked for, never followed
}

// Each request reads no more than its own limit, whatever the server sends.
TEST_F(NetworkTest, AnEndlessBodyIsCutAtTheRequestsOwnLimit) {
    server.route("/endless", {Mode::Endless, 200, ""});
    auto* client = HttpClient::getInstance();
    Outcome out;
    auto* r = makeRequest(server.url("/endless"), &out);
    // 16 << 10 is 16384 bytes, far below the client's general limit, so stopping early can only
    // come from the request's own setting.
    r->setMaxResponseBytes(16 << 10);
    client->send(r);
    r->release();
    ASSERT_TRUE(tt::test::pumpUntil([&] { return out.called; }, 30));
    EXPECT_FALSE(out.succeed);
    // The server did send status 200, but a body over the limit counts as no response, so neither
    // the status nor the part already read is passed on.
    EXPECT_EQ(out.code, 0);
    EXPECT_TRUE(out.body.empty());
    // The connection is dropped at the limit, not read on to the client's 16 MiB.
    ASSERT_TRUE(tt::test::waitFor([&] { return server.sentBytes("/endless") > 0; }));
    // 8 << 20 is 8388608 bytes. The bound is loose because the server can push data into socket
    // buffers beyond the 16 KiB that the client accepts.
    EXPECT_LT(server.sentBytes("/endless"), size_t(8) << 20);
}

TEST_F(NetworkTest, CompletionSkippedWhenTargetHasGone) {
    server.ok("/a", "A");
    auto* alive = new Target();
    auto* doomed = new Target();
    Outcome kept, dropped, untargeted;
    auto* client = HttpClient::getInstance();
    // The cast gives the third pair the same type as the others, which the braced list needs. It
    // stands for a request without a target, whose completion must still run.
    for (auto [o, t] : {std::pair{&kept, alive}, std::pair{&dropped, doomed}, std::pair{&untargeted, (Target*)nullptr}}) {
        auto* r = makeRequest(server.url("/a"), o, t);
        client->send(r);
        r->release();
    }
    // Completions run only when this thread pumps, so the target is gone by then however fast the
    // worker was. The request must not keep it alive.
    doomed->release();  // gone before any completion can run
    ASSERT_TRUE(tt::test::pumpUntil([&] { return kept.called && untargeted.called; }));
    // Pumps a little longer, so that a wrongly kept completion would have time to show up.
    tt::test::pumpFor(0.2);
    EXPECT_FALSE(dropped.called);
    EXPECT_EQ(kept.body, "A");
    alive->release();
}

TEST_F(NetworkTest, DestroyWhileInFlightDropsCompletions) {
    server.route("/silent", {Mode::Silent, 200, ""});
    server.ok("/fast", "F");
    // Taken before any request exists; the same count afterwards shows that both the running and
    // the queued request were let go.
    long liveBefore = Ref::liveCount();
    Outcome slow, fast;
    auto* client = HttpClient::getInstance();
    // Long enough that the silent request cannot time out by itself during the test, so a quick
    // destroy means that the transfer was broken off.
    client->setTimeoutForRead(30);
    for (auto [o, path] : {std::pair{&slow, "/silent"}, std::pair{&fast, "/fast"}}) {
        auto* r = makeRequest(server.url(path), o);
        client->send(r);
        r->release();
    }
    // Let the fast one finish on its worker, so its completion is already queued.
    ASSERT_TRUE(tt::test::waitFor([&] { return server.hits("/silent") == 1 && server.hits("/fast") == 1; }));
    // A hit shows only that the server saw the request. A pending task shows that the worker has
    // finished and its completion is waiting, which is the state to destroy in.
    ASSERT_TRUE(tt::test::waitFor([] { return TaskQueue::getInstance()->pending() >= 1; }))
        << "the fast one's completion is queued";
    auto start = std::chrono::steady_clock::now();
    HttpClient::destroyInstance();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tt::test::pumpFor(0.3);
    EXPECT_FALSE(slow.called);
    EXPECT_FALSE(fast.called);
    EXPECT_LT(took, 25.0);  // did not wait for the 30 s timeout
    EXPECT_EQ(Ref::liveCount(), liveBefore);  // requests released

    // The next use makes a new client that works.
    Outcome again;
    auto* r = makeRequest(server.url("/fast"), &again);
    HttpClient::getInstance()->send(r);
    r->release();
    ASSERT_TRUE(tt::test::pumpUntil([&] { return again.called; }));
    EXPECT_EQ(again.body, "F");
}

// The same request sent twice is in flight twice: both completions run, and a
// client destroyed with both outstanding lets go of both holds.
TEST_F(NetworkTest, ARequestSentTwiceIsHeldForEachSend) {
    server.ok("/a", "A");
    server.route("/silent", {Mode::Silent, 200, ""});
    long liveBefore = Ref::liveCount();
    auto* client = HttpClient::getInstance();
    client->setTimeoutForRead(30);
    // Adds 1 for a success and 0 for a failure, so the silent requests could not raise it even if
    // their completions ran.
    int answered = 0;
    for (const char* path : {"/a", "/silent"}) {
        auto* r = new HttpRequest();
        r->setUrl(server.url(path));
        r->setResponseCallback([&answered](HttpClient*, HttpResponse* resp) { answered += resp->isSucceed(); });
        client->send(r);
        client->send(r);
        // Drops the test's own hold. What remains is one hold per send, so the live count returns
        // to its start only if each of them is released.
        r->release();
    }
    ASSERT_TRUE(tt::test::pumpUntil([&] { return answered == 2; }));
    ASSERT_TRUE(tt::test::waitFor([&] { return server.hits("/silent") == 2; }));
    HttpClient::destroyInstance();
    tt::test::pumpFor(0.2);
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(Ref::liveCount(), liveBefore);
}

TEST_F(NetworkTest, NullTransportAnswersFromTable) {
    ASSERT_TRUE(net::useBackend("null"));
    // The table is looked up by URL. The second address has no entry and fails with code 0, like a
    // failed transfer, and not with a 404.
    net::NullTransport::instance()->setResponse("http://promo.example/list.txt", 200, "x=on");
    Outcome hit, miss;
    for (auto [o, url] : {std::pair{&hit, "http://promo.example/list.txt"}, std::pair{&miss, "http://promo.example/other"}}) {
        auto* r = makeRequest(url, o);
        HttpClient::getInstance()->send(r);
        r->release();
    }
    ASSERT_TRUE(tt::test::pumpUntil([&] { return hit.called && miss.called; }));
    EXPECT_TRUE(hit.succeed);
    EXPECT_EQ(hit.body, "x=on");
    EXPECT_FALSE(miss.succeed);
    EXPECT_EQ(miss.code, 0);
    // The instance is shared, so its answers would otherwise stay for later tests.
    net::NullTransport::instance()->clear();
    EXPECT_TRUE(net::useBackend("curl"));
}

// --- Downloader ---

struct Calls {
    // Each entry holds the source URL, the storage path and the custom id, in that order.
    std::vector<std::tuple<std::string, std::string, std::string>> success;
    std::vector<DownloadError> errors;
    int progress = 0;
};

// The callbacks write through the raw calls pointer, so it must outlive their last run. The caller
// owns the returned hold and must release it.
Downloader* makeDownloader(Calls* calls) {
    auto* d = new Downloader();
    d->onFileTaskSuccess = [calls](const std::string& u, const std::string& p, const std::string& id) {
        calls->success.emplace_back(u, p, id);
    };
    d->onTaskError = [calls](const DownloadError& e) { calls->errors.push_back(e); };
    d->onTaskProgress = [calls](double, double, const std::string&, const std::string&) { ++calls->progress; };
    return d;
}

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(NetworkTest, DownloadBatchWritesFilesThenReportsBatch) {
    std::string png(300000, '\0');
    // The cast keeps the low eight bits, so i = 37 gives 259 - 256 = 3. As 7 is odd, each byte
    // value occurs, zero and line ends included, and text handling anywhere on the way would spoil
    // the comparison.
    for (size_t i = 0; i < png.size(); ++i) png[i] = static_cast<char>(i * 7);
    server.ok("/adImage.png", png);
    server.ok("/newImage.png", "thumb");
    Calls calls;
    auto* d = makeDownloader(&calls);
    DownloadUnits units;
    for (const char* name : {"adImage.png", "newImage.png"}) {
        std::string url = server.url(std::string("/") + name);
        units[url] = DownloadUnit{url, dir + name, url};
    }
    d->downloadAsync(units, "promotionLoader");
    d->setConnectionTimeout(4);
    // Three successes are two files and the closing batch report. An error ends the wait early, so
    // that its message is shown instead of a timeout.
    ASSERT_TRUE(tt::test::pumpUntil([&] { return calls.success.size() == 3 || !calls.errors.empty(); }));
    ASSERT_TRUE(calls.errors.empty()) << calls.errors[0].message;
    // Each file, then the batch with its id as the custom id.
    EXPECT_EQ(std::get<0>(calls.success[2]), "");
    EXPECT_EQ(std::get<2>(calls.success[2]), "promotionLoader");
    // The two files may finish in either order, so each is matched to its unit by URL.
    for (int i = 0; i < 2; ++i) {
        auto& [url, path, id] = calls.success[i];
        EXPECT_EQ(url, id);
        EXPECT_EQ(units.at(url).storagePath, path);
    }
    EXPECT_EQ(slurp(dir + "adImage.png"), png);
    EXPECT_EQ(slurp(dir + "newImage.png"), "thumb");
    EXPECT_FALSE(fs::exists(dir + "adImage.png.part"));
    EXPECT_GE(calls.progress, 1);
    d->release();
}

TEST_F(NetworkTest, FailedDownloadsLeaveNoHalfFile) {
    server.route("/missing.png", {Mode::Normal, 404, "<html>not found</html>"});
    server.route("/cut.png", {Mode::CutShort, 200, std::string(5000, 'c')});
    server.route("/tofile.png", {Mode::Redirect, 302, "file:///etc/passwd"});
    // One byte over the limit: 16 << 20 is 16777216, and the body has 16777217.
    server.route("/huge.png", {Mode::Normal, 200, std::string((16u << 20) + 1, 'h')});
    server.route("/silent.png", {Mode::Silent, 200, ""});
    std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::refusedPort()) + "/r.png";

    struct Case { const char* name; std::string url; DownloadError::Kind kind; };
    // The kind tells where it failed: Http for a complete answer with a bad status, Network for a
    // broken, silent or unreachable transfer, Refused for a scheme not allowed from the start. A
    // redirect to a file address counts as Network, because the transfer had begun.
    const Case cases[] = {
        {"404", server.url("/missing.png"), DownloadError::Kind::Http},
        {"cut short", server.url("/cut.png"), DownloadError::Kind::Network},
        {"redirect to file", server.url("/tofile.png"), DownloadError::Kind::Network},
        {"over 16 MiB", server.url("/huge.png"), DownloadError::Kind::TooLarge},
        {"silent", server.url("/silent.png"), DownloadError::Kind::Network},
        {"refused port", refused, DownloadError::Kind::Network},
        {"file scheme", "file:///etc/passwd", DownloadError::Kind::Refused},
        {"ftp scheme", "ftp://127.0.0.1/x.png", DownloadError::Kind::Refused},
    };
    Calls calls;
    auto* d = makeDownloader(&calls);
    d->setTotalTimeout(2);
    DownloadUnits units;
    int i = 0;
    for (const auto& c : cases) {
        std::string path = dir + "file" + std::to_string(i++) + ".png";
        // Older content is put in place first, so the test can tell a file left alone from one
        // that was emptied, cut or removed.
        std::ofstream(path) << "previous complete file";
        units[c.url] = DownloadUnit{c.url, path, c.name};
    }
    d->downloadAsync(units, "exitLoader");
    ASSERT_TRUE(tt::test::pumpUntil([&] { return calls.errors.size() == std::size(cases); }, 30));
    // The last error has arrived by now; a batch wrongly reported as done after it would still
    // turn up here.
    tt::test::pumpFor(0.2);
    EXPECT_TRUE(calls.success.empty());  // no file and no batch reported as done
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto it = std::find_if(calls.errors.begin(), calls.errors.end(),
                               [&](const DownloadError& e) { return e.customId == c.name; });
        ASSERT_NE(it, calls.errors.end());
        EXPECT_EQ(it->kind, c.kind) << it->message;
        EXPECT_EQ(it->srcUrl, c.url);
        EXPECT_EQ(slurp(units.at(c.url).storagePath), "previous complete file");
        EXPECT_FALSE(fs::exists(units.at(c.url).storagePath + ".part"));
    }
    d->release();
}

TEST_F(NetworkTest, ReleasedDownloaderRunsNoCallbacks) {
    server.route("/silent.png", {Mode::Silent, 200, ""});
    server.ok("/ok.png", "ok");
    Calls calls;
    auto* d = makeDownloader(&calls);
    DownloadUnits units;
    units["a"] = DownloadUnit{server.url("/silent.png"), dir + "a.png", "a"};
    units["b"] = DownloadUnit{server.url("/ok.png"), dir + "b.png", "b"};
    d->downloadAsync(units, "batch");
    ASSERT_TRUE(tt::test::waitFor([&] { return server.hits("/silent.png") == 1 && server.hits("/ok.png") == 1; }));
    // One transfer is now running and one result is waiting, so the release has to silence both.
    ASSERT_TRUE(tt::test::waitFor([] { return TaskQueue::getInstance()->pending() >= 1; })) << "b's result is queued";
    d->release();
    tt::test::pumpFor(0.3);
    EXPECT_TRUE(calls.success.empty());
    EXPECT_TRUE(calls.errors.empty());
    EXPECT_FALSE(fs::exists(dir + "a.png"));
}

}  // namespace

// With holding on, completions wait for settle() and come out in the order the
// transfers started, whatever order the answers arrived in; a transfer that
// never ends is waited for once, up to the limit.
TEST_F(NetworkTest, SettledCompletionsComeInStartOrder) {
    server.route("/late", {Mode::Late, 200, "late"});
    server.ok("/quick", "quick");
    server.route("/silent", {Mode::Silent, 200, ""});
    // Holding is shared state that the fixture does not reset, so the test has to turn it off
    // again itself.
    net::InFlight::setHolding(true);
    auto* client = HttpClient::getInstance();
    client->setTimeoutForRead(30);
    std::vector<std::string> order;
    auto send = [&](const std::string& path) {
        auto* r = new HttpRequest();
        r->setUrl(server.url(path));
        // The path is copied because the parameter is gone by the time the completion runs.
        r->setResponseCallback([&order, path](HttpClient*, HttpResponse*) { order.push_back(path); });
        client->send(r);
        r->release();
    };
    // Started first but answered last, so arrival order would give /quick before /late.
    send("/late");
    send("/quick");
    ASSERT_TRUE(tt::test::waitFor([&] { return server.hits("/quick") == 1; }));
    TaskQueue::getInstance()->runPending();
    EXPECT_TRUE(order.empty());  // held, however far the transfers got
    // Waits for both transfers and then lets their completions into the queue. The callbacks
    // themselves run only in runPending below.
    net::InFlight::settle(10);
    EXPECT_EQ(net::InFlight::count(), 0u);
    TaskQueue::getInstance()->runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"/late", "/quick"}));

    send("/silent");
    send("/quick");
    net::InFlight::settle(0.3);  // gives up on the silent one
    TaskQueue::getInstance()->runPending();
    EXPECT_EQ(order.back(), "/quick");
    // The silent transfer is still counted: settle() stopped waiting for it but did not cancel it.
    EXPECT_EQ(net::InFlight::count(), 1u);
    net::InFlight::settle(10);  // not waited for again: returns at once
    net::InFlight::setHolding(false);
    HttpClient::destroyInstance();  // drops the silent request
    // Destroying the client ends the abandoned transfer, which takes it off the count too.
    EXPECT_EQ(net::InFlight::count(), 0u);
}
