// The message bridge: JSON conversion, selector table, dispatch on the main
// thread, the banner-size reply, and bad input.
#include "game/ads/NDKHelper.h"

#include <jansson.h>

#include <mutex>
#include <thread>

#include "engine/base/Value.h"
#include "engine/scene/Layer.h"
#include "game/FoundationFixture.h"
#include "game/toolkit/loadBanner.h"

using namespace tt::test;

namespace {

// A layer that records the calls it receives through the bridge.
class Receiver : public pb::Layer {
public:
    PB_CREATE_FUNC(Receiver)
    void onMessage(pb::Node* sender, pb::Ref* data) {
        ++calls;
        ++everCalled;
        lastSender = sender;
        // The new object is retained before the old one is released, so receiving the same object
        // twice cannot destroy it in between. Null is allowed and just empties lastData.
        if (data) data->retain();
        PB_SAFE_RELEASE(lastData);
        lastData = data;
        thread = std::this_thread::get_id();
        text.clear();
        // Parameters are joined in the order of allKeys(), so n = 2 and b = true read "n=2;b=1;".
        // Without a dictionary the text stays empty.
        if (auto* d = dynamic_cast<pb::Dictionary*>(data))
            for (auto& k : d->allKeys())
                if (auto* s = d->valueForKey(k)) text += k + "=" + s->getString() + ";";
    }
    // Gives back the reference that onMessage() took on the last object.
    ~Receiver() override { PB_SAFE_RELEASE(lastData); }
    int calls = 0;
    static inline int everCalled = 0;  // outlives the receivers
    pb::Node* lastSender = nullptr;
    pb::Ref* lastData = nullptr;
    std::string text;
    std::thread::id thread;
};

class Bridge : public GameFixture {};

std::string toJsonText(pb::Ref* obj) {
    // The JSON value belongs to this function and so does the buffer from json_dumps(); the text
    // is copied into a string before both are given back.
    json_t* j = NDKHelper::GetJsonFromObject(obj);
    if (!j) return "<null>";
    // JSON_ENCODE_ANY allows a top-level value that is neither object nor array. Without it
    // jansson returns null for such a value, and the string below would be built from a null
    // pointer.
    char* s = json_dumps(j, JSON_COMPACT | JSON_ENSURE_ASCII | JSON_ENCODE_ANY);
    std::string out = s;
    free(s);
    json_decref(j);
    return out;
}

}  // namespace

TEST_F(Bridge, OutgoingMessagesAreCompactAsciiAndSkipUnsupportedValues) {
    auto* params = pb::Dictionary::create();
    params->setObject(pb::String::create("loadADMob"), "bundleid");
    params->setObject(pb::String::create("caf\xc3\xa9"), "name");
    auto* arr = pb::Array::create();
    arr->addObject(pb::String::create("a"));
    arr->addObject(pb::Node::create());  // not convertible: left out
    params->setObject(arr, "list");
    params->setObject(pb::Node::create(), "node");
    SendMessageWithParams("loadAdMobBanner", params);
    SendMessageWithParams("", params);  // empty name: nothing
    SendMessageWithParams("hideAd", nullptr);

    auto msgs = sentMessages();
    // Three sends but two messages, since the one with the empty name is not sent. ASSERT protects
    // the two index reads below.
    ASSERT_EQ(msgs.size(), 2u);
    // Keys keep the order in which they were set. The node entry is gone together with its key,
    // and the list closes up to one element instead of holding a null.
    EXPECT_EQ(msgs[0].json,
              "{\"calling_method_name\":\"loadAdMobBanner\",\"calling_method_params\":{\"bundleid\":\"loadADMob\","
              "\"name\":\"caf\\u00E9\",\"list\":[\"a\"]}}");
    // With null parameters the key calling_method_params is left out altogether, not sent as null
    // or {}.
    EXPECT_EQ(msgs[1].json, "{\"calling_method_name\":\"hideAd\"}");

    EXPECT_EQ(toJsonText(nullptr), "<null>");
    EXPECT_EQ(toJsonText(pb::Node::create()), "<null>");
}

TEST_F(Bridge, IncomingValuesOfEveryTypeArriveAsStrings) {
    struct Case {
        const char* json;
        const char* expected;
    } cases[] = {
        {"2", "2"}, {"true", "1"}, {"false", "0"}, {"0.5", "0.5"}, {"3.5", "3.5"}, {"1e20", "1e+20"},
        {"0.1234567", "0.123457"}, {"-9007199254740993", "-9007199254740993"}, {"\"text\"", "text"},
    };
    for (const auto& c : cases) {
        json_error_t err;
        // By default jansson takes only an object or an array at the top level; JSON_DECODE_ANY
        // lets bare values such as 2 or true through.
        json_t* j = json_loads(c.json, JSON_DECODE_ANY, &err);
        ASSERT_TRUE(j) << c.json;
        pb::Ref* obj = NDKHelper::GetObjectFromJson(j);
        auto* s = dynamic_cast<pb::String*>(obj);
        ASSERT_TRUE(s) << c.json;
        // Booleans become 1 and 0, and reals keep six significant digits: 0.1234567 gives
        // 0.123457. Integers must not pass through a double on the way: -9007199254740993 is
        // -(2^53 + 1), which a double cannot hold.
        EXPECT_EQ(s->getString(), c.expected) << c.json;
        json_decref(j);
    }
    json_t* nul = json_null();
    EXPECT_EQ(NDKHelper::GetObjectFromJson(nul), nullptr);
    EXPECT_EQ(NDKHelper::GetObjectFromJson(nullptr), nullptr);
    json_decref(nul);

    json_error_t err;
    json_t* nested = json_loads("{\"a\":[1,{\"b\":null,\"c\":false}],\"d\":{}}", 0, &err);
    auto* dict = dynamic_cast<pb::Dictionary*>(NDKHelper::GetObjectFromJson(nested));
    ASSERT_TRUE(dict);
    auto* a = dynamic_cast<pb::Array*>(dict->objectForKey("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->count(), 2u);
    EXPECT_EQ(dynamic_cast<pb::String*>(a->getObjectAtIndex(0))->getString(), "1");
    auto* inner = dynamic_cast<pb::Dictionary*>(a->getObjectAtIndex(1));
    ASSERT_TRUE(inner);
    // A JSON null under a key reads back as no object, while the false beside it arrives as the
    // string 0, so the two can be told apart.
    EXPECT_EQ(inner->objectForKey("b"), nullptr);
    EXPECT_EQ(inner->valueForKey("c")->getString(), "0");
    // An empty object still gives a dictionary and not null.
    EXPECT_TRUE(dynamic_cast<pb::Dictionary*>(dict->objectForKey("d")));
    json_decref(nested);
}

TEST_F(Bridge, CallbackRunsOnTheNextStepOnTheMainThreadWithItsTargetAsNode) {
    auto* r = Receiver::create();
    scene->addChild(r);
    NDKHelper::RemoveSelectorsInGroup("test");
    NDKHelper::AddSelector("test", "onCloseReturn", ndk_selector(Receiver::onMessage), r);
    // Clearing the group before adding again is what keeps a single entry; had the removal done
    // nothing, the count below would be 2.
    NDKHelper::RemoveSelectorsInGroup("test");
    NDKHelper::AddSelector("test", "onCloseReturn", ndk_selector(Receiver::onMessage), r);
    int inGroup = 0;
    for (auto& n : NDKHelper::getSelectorList()) inGroup += n.getGroup() == "test";
    EXPECT_EQ(inGroup, 1);

    fromJava("{\"calling_method_name\":\"onCloseReturn\"}");
    EXPECT_EQ(r->calls, 0);  // not on the caller's stack
    // A message passes two stages: the main thread takes the text and queues a call on the target,
    // then that call runs. Two steps leave room for both.
    step(2);
    EXPECT_EQ(r->calls, 1);
    EXPECT_EQ(r->lastSender, r);
    // A message without calling_method_params brings null data, so a callback has to test it
    // before use.
    EXPECT_EQ(r->lastData, nullptr);

    fromJava("{\"calling_method_name\":\"onCloseReturn\",\"calling_method_params\":{\"n\":2,\"b\":true,\"r\":0.5}}");
    step(2);
    EXPECT_EQ(r->calls, 2);
    EXPECT_EQ(r->text, "n=2;b=1;r=0.5;");

    // From a Java thread: parsed there, handled here.
    std::thread other([this] { fromJava("{\"calling_method_name\":\"onCloseReturn\",\"calling_method_params\":{}}"); });
    // Joined before stepping, so the message is surely waiting when the main thread looks for it.
    other.join();
    step(2);
    EXPECT_EQ(r->calls, 3);
    EXPECT_EQ(r->thread, std::this_thread::get_id());
}

TEST_F(Bridge, BannerSizeReplyStoresTheHeightAndSendsHideAdWithoutTheCallback) {
    auto* r = Receiver::create();
    scene->addChild(r);
    // The receiver is registered under the very name of the reply, so its zero calls show that the
    // bridge handles this message itself and does not pass it on.
    NDKHelper::AddSelector("bannerSel", "returnFromBanner", ndk_selector(Receiver::onMessage), r);
    // Both values start as the opposite of what the reply should leave, so a reply without effect
    // fails the checks.
    store()->setBoolForKey(key::scaleY, false);
    store()->setIntegerForKey(key::adData, 0);

    fromJava("{\"calling_method_name\":\"returnFromBanner\",\"calling_method_params\":{\"bundleid\":\"100\"}}");
    step(2);
    EXPECT_EQ(store()->getIntegerForKey(key::adData, -1), 100);
    EXPECT_TRUE(store()->getBoolForKey(key::scaleY, false));
    EXPECT_EQ(sentNames(), std::vector<std::string>{"hideAd"});
    EXPECT_EQ(r->calls, 0);

    // atoi's reading, saturated; a negative height counts as none.
    struct Case {
        const char* value;
        int stored;
    } cases[] = {{"\" 168px\"", 168}, {"\"abc\"", 0}, {"\"-50\"", 0}, {"\"99999999999999999999\"", 2147483647}};
    for (auto& c : cases) {
        fromJava(std::string("{\"calling_method_name\":\"returnFromBanner\",\"calling_method_params\":{\"bundleid\":") +
                 c.value + "}}");
        step(2);
        // Leading spaces are skipped and reading stops at the first character that is no digit, so
        // " 168px" gives 168 and "abc" gives 0. -50 is raised to 0, and the long row of nines ends
        // at the largest int, 2147483647.
        EXPECT_EQ(store()->getIntegerForKey(key::adData, -1), c.stored) << c.value;
    }

    // A height that is not text is ignored: nothing stored, nothing sent.
    store()->setIntegerForKey(key::adData, 7);
    store()->setBoolForKey(key::scaleY, false);
    // The replies above have each sent a message, so the list is emptied before checking that this
    // one sends nothing.
    clearSent();
    fromJava("{\"calling_method_name\":\"returnFromBanner\",\"calling_method_params\":{\"bundleid\":168}}");
    step(2);
    EXPECT_EQ(store()->getIntegerForKey(key::adData, -1), 7);
    // The default is true on purpose: a missing key would then fail the check too, not only a
    // wrongly stored true.
    EXPECT_FALSE(store()->getBoolForKey(key::scaleY, true));
    EXPECT_TRUE(sentNames().empty());
    EXPECT_EQ(r->calls, 0);
}

TEST_F(Bridge, BadAndUnknownMessagesAreDropped) {
    auto* r = Receiver::create();
    scene->addChild(r);
    NDKHelper::AddSelector("test", "ping", ndk_selector(Receiver::onMessage), r);
    testing::internal::CaptureStderr();
    fromJava("{\"calling_method_name\":");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error: on line 1: "), std::string::npos) << err;

    // All of these parse, but none is an object naming a registered selector as text. Even "ping",
    // which is registered, counts only as the value of calling_method_name.
    for (const char* text : {"{}", "[]", "\"ping\"", "{\"calling_method_name\":5}", "{\"calling_method_name\":\"pong\"}",
                             "{\"calling_method_name\":null}"})
        fromJava(text);
    step(3);
    EXPECT_EQ(r->calls, 0);
    EXPECT_TRUE(sentNames().empty());

    // Deep nesting does not exhaust the stack.
    std::string deep = "{\"calling_method_name\":\"ping\",\"calling_method_params\":";
    for (int i = 0; i < 100000; ++i) deep += "[";
    fromJava(deep);  // too deep for the parser: dropped with a line
    step(2);
    EXPECT_EQ(r->calls, 0);
}

TEST_F(Bridge, SelectorOfADestroyedTargetIsNeverCalled) {
    auto* r = Receiver::create();
    r->retain();
    scene->addChild(r);
    NDKHelper::AddSelector("test", "ping", ndk_selector(Receiver::onMessage), r);
    fromJava("{\"calling_method_name\":\"ping\"}");
    r->removeFromParent();  // before the main thread handles it
    r->release();
    step(3);  // would crash or be caught by the sanitizer if called
    ASSERT_EQ(NDKHelper::getSelectorList().size(), 1u);
    // The entry outlives its target but no longer points at it, so the dispatch can see that there
    // is nobody to call.
    EXPECT_EQ(NDKHelper::getSelectorList()[0].getTarget(), nullptr);

    // Dispatched, then the target dies before its step.
    auto* r2 = Receiver::create();
    r2->retain();
    scene->addChild(r2);
    // Takes out the entry with the null target, so that "ping" leads to r2 alone.
    NDKHelper::RemoveSelectorsInGroup("test");
    NDKHelper::AddSelector("test", "ping", ndk_selector(Receiver::onMessage), r2);
    fromJava("{\"calling_method_name\":\"ping\"}");
    // Run by hand and not through step(), which would also run the queued call; the test needs to
    // stop between the two stages.
    pb::TaskQueue::getInstance()->runPending();  // handled: the call is queued on r2
    // The static counter is used because r2 itself must not be read once it has been destroyed.
    const int before = Receiver::everCalled;
    r2->removeFromParent();
    r2->release();
    step(3);
    EXPECT_EQ(Receiver::everCalled, before) << "the queued call died with its target";

    // Positive control: the same path with a living target does call it.
    auto* r3 = Receiver::create();
    scene->addChild(r3);
    NDKHelper::RemoveSelectorsInGroup("test");
    NDKHelper::AddSelector("test", "ping", ndk_selector(Receiver::onMessage), r3);
    fromJava("{\"calling_method_name\":\"ping\"}");
    pb::TaskQueue::getInstance()->runPending();
    step(3);
    EXPECT_EQ(r3->calls, 1);
}

TEST_F(Bridge, RemoveAtIndexMovesTheLastEntryIntoThePlace) {
    auto* r = Receiver::create();
    scene->addChild(r);
    for (const char* name : {"a", "b", "c", "d"}) NDKHelper::AddSelector("test", name, ndk_selector(Receiver::onMessage), r);
    // Entries from elsewhere may stand before these four, so positions are counted from the place
    // of "a".
    size_t base = NDKHelper::getSelectorList().size() - 4;
    // base + 1 is "b": the last entry, "d", moves into its place and the list gets shorter, which
    // gives a, d, c. An index kept from before a removal may therefore mean another entry.
    NDKHelper::RemoveAtIndex(static_cast<int>(base + 1));
    // An index below zero or past the end leaves the list as it is.
    NDKHelper::RemoveAtIndex(-1);
    NDKHelper::RemoveAtIndex(1000);
    std::vector<std::string> names;
    for (size_t i = base; i < NDKHelper::getSelectorList().size(); ++i) names.push_back(NDKHelper::getSelectorList()[i].getName());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "d", "c"}));
}

namespace {
// Records the "n" parameter of each call, in the order the calls ran.
class Counter : public pb::Layer {
public:
    PB_CREATE_FUNC(Counter)
    void onMessage(pb::Node*, pb::Ref* data) {
        auto* d = dynamic_cast<pb::Dictionary*>(data);
        const pb::String* n = d ? d->valueForKey("n") : nullptr;
        const pb::String* from = d ? d->valueForKey("from") : nullptr;
        // Values arrive as strings and are turned back into numbers here. -1 stands for a missing
        // field, as the senders use only numbers from 0 up.
        seen.emplace_back(from ? std::atoi(from->getString().c_str()) : -1, n ? std::atoi(n->getString().c_str()) : -1);
    }
    std::vector<std::pair<int, int>> seen;  // (thread, n)
};

// Each unit of pad adds exactly one byte, so a message can be given any length from its unpadded
// size upwards.
std::string numbered(int from, int n, size_t pad = 0) {
    return "{\"calling_method_name\":\"count\",\"calling_method_params\":{\"from\":" + std::to_string(from) +
           ",\"n\":" + std::to_string(n) + ",\"pad\":\"" + std::string(pad, 'x') + "\"}}";
}

// Guards g_bridgeLog, since lines may be logged from sender threads too. The tests read the list
// without the lock only after those threads have been joined.
std::mutex g_bridgeLogMutex;
std::vector<std::string> g_bridgeLog;
void bridgeLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_bridgeLogMutex);
    g_bridgeLog.push_back(line);
}
}  // namespace

TEST_F(Bridge, AMessageOverSixtyFourKibibytesIsDroppedWithOneLine) {
    auto* c = Counter::create();
    scene->addChild(c);
    NDKHelper::AddSelector("test", "count", ndk_selector(Counter::onMessage), c);
    // The list is global and would otherwise still hold lines from another test.
    g_bridgeLog.clear();
    pb::setLogSink(&bridgeLog);
    // The size without padding. It fits all three messages, because 1, 2 and 3 are each one digit;
    // padding up to kMaxMessageBytes then meets the limit to the byte.
    const size_t frame = numbered(0, 1).size();
    fromJava(numbered(0, 1, NDKHelper::kMaxMessageBytes - frame));      // exactly the limit
    fromJava(numbered(0, 2, NDKHelper::kMaxMessageBytes - frame + 1));  // one byte over
    fromJava(numbered(0, 3, 32u << 20));                                 // 32 MB
    step(3);
    pb::setLogSink(nullptr);
    EXPECT_EQ(c->seen, (std::vector<std::pair<int, int>>{{0, 1}}));
    int lines = 0;
    for (auto& l : g_bridgeLog) lines += l.find("dropped (at most 65536)") != std::string::npos;
    // One line for each of the two messages that are too long, whether by a single byte or by 32
    // MB.
    EXPECT_EQ(lines, 2);
}

TEST_F(Bridge, AFloodFromManyThreadsRunsSixtyFourAFrameInOrderAndKeepsTheNewest) {
    auto* c = Counter::create();
    scene->addChild(c);
    NDKHelper::AddSelector("test", "count", ndk_selector(Counter::onMessage), c);
    g_bridgeLog.clear();
    pb::setLogSink(&bridgeLog);

    // 8 threads × 50,000 messages while no frame runs.
    const int threads = 8, each = 50000;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([t] {
            for (int n = 0; n < each; ++n) NDKHelper::ReceiveMessageText(numbered(t, n));
        });
    // All senders have to be finished before the next message is sent, or it would not surely be
    // the newest.
    for (auto& s : senders) s.join();
    fromJava(numbered(threads, 0));  // the newest of all
    EXPECT_EQ(NDKHelper::WaitingMessages(), NDKHelper::kMaxWaitingMessages);

    size_t before = 0;
    int frames = 0;
    // The bound of 200 frames turns lost messages into a failed check instead of an endless loop.
    while (c->seen.size() < NDKHelper::kMaxWaitingMessages && frames < 200) {
        step(1);
        ++frames;
        // before holds the count at the end of the last frame, so the difference is what this one
        // frame has run.
        EXPECT_LE(c->seen.size() - before, NDKHelper::kMaxMessagesPerFrame) << "frame " << frames;
        before = c->seen.size();
    }
    step(3);
    pb::setLogSink(nullptr);
    EXPECT_EQ(c->seen.size(), NDKHelper::kMaxWaitingMessages);
    // A full queue cannot be emptied in fewer frames than its size divided by the limit per frame;
    // fewer would mean the limit was passed.
    EXPECT_GE(frames, static_cast<int>(NDKHelper::kMaxWaitingMessages / NDKHelper::kMaxMessagesPerFrame));

    // Each sender's messages kept their order, and the newest survived.
    std::vector<int> last(threads + 1, -1);
    for (auto [from, n] : c->seen) {
        // Stops the test before a missing field, read as -1, is used as an index.
        ASSERT_GE(from, 0);
        // Greater, not greater by one: dropped messages leave gaps, but what remains of a sender
        // has to keep rising.
        EXPECT_GT(n, last[from]);
        last[from] = n;
    }
    EXPECT_EQ(c->seen.back(), std::make_pair(threads, 0));

    // The drop is one counted line, not one line a message.
    int lines = 0;
    for (auto& l : g_bridgeLog)
        if (l.find("oldest messages from Java dropped") != std::string::npos) {
            ++lines;
            // 8 * 50,000 + 1 = 400,001 messages were sent and kMaxWaitingMessages of them stayed,
            // so the line has to name the difference.
            EXPECT_NE(l.find(std::to_string(threads * each + 1 - NDKHelper::kMaxWaitingMessages)), std::string::npos) << l;
        }
    EXPECT_EQ(lines, 1);
}
