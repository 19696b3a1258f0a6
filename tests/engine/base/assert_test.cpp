// Contract checks: the replaceable handler and the main-thread contracts of
// Ref, the task queue, the HTTP client and the audio service.
#include "engine/base/Assert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/TaskQueue.h"
#include "engine/platform/audio/SimpleAudio.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/scene/Director.h"

using namespace pb;

namespace {

// Swaps in a handler that only notes the text of a broken contract, breaks contracts on purpose
// and compares the notes. SetUp empties the list and installs the handler; TearDown puts the
// previous one back and destroys the director, so a main thread picked in one test does not carry
// over to the next. Worker calls are joined before the list is read, which is why g_broken needs
// no lock.
std::vector<std::string> g_broken;

void record(const char*, const char*, int, const char* what) { g_broken.push_back(what); }

struct Thing : Ref {};

class AssertTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_broken.clear();
        previous = setAssertHandler(&record);
    }
    void TearDown() override {
        setAssertHandler(previous);
        Director::destroyInstance();
    }
    // The join makes the call synchronous: fn may capture locals by reference, and what it wrote
    // can be read as soon as this returns.
    static void onWorker(const std::function<void()>& fn) { std::thread(fn).join(); }
    AssertHandler previous = nullptr;
};

TEST_F(AssertTest, HandlerIsReplaceableAndRestored) {
    PB_ASSERT(1 + 1 == 3, "arithmetic");
    PB_ASSERT(1 + 1 == 2, "never");
    EXPECT_EQ(g_broken, PB_ASSERTS ? std::vector<std::string>{"arithmetic"} : std::vector<std::string>{});
    // Setting a handler returns the one it replaces. The first call therefore yields record, and
    // the second yields the default that null brought back, leaving record installed again.
    EXPECT_EQ(setAssertHandler(nullptr), &record);
    EXPECT_NE(setAssertHandler(&record), &record) << "null puts the default back";
}

TEST_F(AssertTest, EveryThreadIsMainUntilTheFirstFrame) {
    bool workerIsMain = false;
    onWorker([&] { workerIsMain = isMainThread(); });
    EXPECT_TRUE(workerIsMain);

    Director::getInstance()->mainLoop(1.0f / 30);
    onWorker([&] { workerIsMain = isMainThread(); });
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(isMainThread());

    // A new director may run its frames elsewhere.
    Director::destroyInstance();
    // The first frame of the new director runs on the worker, so the worker becomes the main
    // thread and the test's own thread stops being it.
    onWorker([&] {
        Director::getInstance()->mainLoop(1.0f / 30);
        workerIsMain = isMainThread();
    });
    EXPECT_TRUE(workerIsMain);
    EXPECT_FALSE(isMainThread());
}

TEST_F(AssertTest, MainThreadContractsFireOnAWorker) {
    auto* thing = new Thing();
    // One frame has to run first: until then each thread counts as main and no contract could fire
    // on the worker.
    Director::getInstance()->mainLoop(1.0f / 30);
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"Ref::retain: main thread only", [&] { thing->retain(); }},
        {"Ref::release: main thread only", [&] { thing->release(); }},
        {"TaskQueue::runPending: main thread only", [] { TaskQueue::getInstance()->runPending(); }},
        {"HttpClient::send: main thread only", [] { HttpClient::getInstance()->send(nullptr); }},
        {"SimpleAudio: main thread only", [] { SimpleAudio::peekInstance(); }},
    };
    for (const auto& c : cases) {
        g_broken.clear();
        c.call();
        EXPECT_TRUE(g_broken.empty()) << c.what << " fired on the main thread";
        onWorker(c.call);
        // Searches the list instead of comparing it whole, since one call may break further
        // contracts on its way.
        if (PB_ASSERTS) EXPECT_NE(std::find(g_broken.begin(), g_broken.end(), c.what), g_broken.end()) << c.what;
        else EXPECT_TRUE(g_broken.empty());
    }
    // Posting is the one way in from a worker.
    g_broken.clear();
    onWorker([] { TaskQueue::getInstance()->post([] {}); });
    EXPECT_TRUE(g_broken.empty());
    // Drains the posted task back on the main thread, so it is not left for a later test.
    TaskQueue::getInstance()->runPending();
    thing->release();
    HttpClient::destroyInstance();
}

}  // namespace
