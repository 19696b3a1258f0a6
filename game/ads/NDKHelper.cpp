/*
 * Carries JSON messages between Java and the engine. An incoming text is parsed on the caller's
 * thread and put in the Inbox under its mutex; queueDrain posts drainInbox, which takes a batch on
 * the main thread and passes each message to HandleMessage. That finds the first selector with the
 * message's name and calls its target, except that a banner size reply is handled here. Outgoing
 * messages go from engine objects through toJson and BuildMessageText to the Java call.
 * selectorList has no lock, so it must be changed on the main thread only.
 */
#include "game/ads/NDKHelper.h"

#include <jansson.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <mutex>
#include <memory>
#include <sstream>

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/TaskQueue.h"
#include "engine/base/Value.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/platform/trace/Trace.h"
#include "engine/renderer/GLView.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/platform/jni/JniHelper.h"
#include "game/app/StoredSettings.h"
#include "game/toolkit/loadBanner.h"

std::vector<NDKCallbackNode> NDKHelper::selectorList;

namespace {

constexpr const char* kNameKey = "calling_method_name";
constexpr const char* kParamsKey = "calling_method_params";
// Deeper JSON is not converted (a hostile message must not exhaust the stack).
constexpr int kMaxDepth = 64;

// Gives a new reference the caller must release. An unsupported or too deep value becomes null and
// its parent leaves it out, so an array closes up and later items move down one index.
json_t* toJson(pb::Ref* object, int depth) {
    if (!object || depth > kMaxDepth) return nullptr;
    if (auto* dict = dynamic_cast<pb::Dictionary*>(object)) {
        json_t* out = json_object();
        for (const auto& k : dict->allKeys()) {
            json_t* v = toJson(dict->objectForKey(k), depth + 1);
            // The _new calls take over the reference to v, so it is not released here.
            if (v) json_object_set_new(out, k.c_str(), v);
        }
        return out;
    }
    if (auto* arr = dynamic_cast<pb::Array*>(object)) {
        json_t* out = json_array();
        for (size_t i = 0; i < arr->count(); ++i) {
            json_t* v = toJson(arr->getObjectAtIndex(i), depth + 1);
            if (v) json_array_append_new(out, v);
        }
        return out;
    }
    if (auto* str = dynamic_cast<pb::String*>(object)) {
        json_t* s = json_stringn(str->getString().data(), str->getString().size());
        if (!s) pb::log("bridge: dropping a string that is not UTF-8");
        return s;
    }
    return nullptr;
}

// Scalars arrive as strings and JSON null is left out: [true, null, 7] becomes an array of two
// strings, "1" and "7".
pb::Ref* fromJson(json_t* json, int depth) {
    if (!json || depth > kMaxDepth) return nullptr;
    switch (json_typeof(json)) {
        case JSON_OBJECT: {
            auto* dict = pb::Dictionary::create();
            const char* k;
            json_t* v;
            json_object_foreach(json, k, v) {
                pb::Ref* obj = fromJson(v, depth + 1);
                if (obj) dict->setObject(obj, k);
            }
            return dict;
        }
        case JSON_ARRAY: {
            auto* arr = pb::Array::createWithCapacity(json_array_size(json));
            size_t i;
            json_t* v;
            json_array_foreach(json, i, v) {
                pb::Ref* obj = fromJson(v, depth + 1);
                if (obj) arr->addObject(obj);
            }
            return arr;
        }
        case JSON_TRUE: return pb::String::create("1");
        case JSON_FALSE: return pb::String::create("0");
        case JSON_INTEGER: return pb::String::create(std::to_string(static_cast<long long>(json_integer_value(json))));
        case JSON_REAL: {
            std::ostringstream os;
            // The stream's default precision keeps six significant digits: 3.14159265 becomes
            // "3.14159".
            os << json_real_value(json);
            return pb::String::create(os.str());
        }
        case JSON_STRING: return pb::String::create(std::string(json_string_value(json), json_string_length(json)));
        case JSON_NULL: return nullptr;
    }
    return nullptr;
}

// atoi's reading (leading blanks, sign, digits up to the first other
// character), saturated instead of overflowing.
long long atoiSaturated(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = (*s++ == '-');
    long long v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + (*s++ - '0');
        // Checking after each digit keeps v far from overflow: "99999999999" stops at 2147483647,
        // while "12px" gives 12 and a text without digits gives 0.
        if (v > INT_MAX) { v = INT_MAX; break; }
    }
    return neg ? -v : v;
}

void bannerSizeReply(json_t* bundleid) {
    if (!json_is_string(bundleid)) {
        pb::log("bridge: banner reply without a text height, ignored");
        return;
    }
    long long height = atoiSaturated(json_string_value(bundleid));
    if (height < 0) height = 0;
    auto* store = pb::KeyValueStore::getInstance();
    store->setIntegerForKey(key::adData, static_cast<int>(height));
    store->setBoolForKey(key::scaleY, true);

    auto* director = pb::Director::getInstance();
    auto* view = director->getOpenGLView();
    int device = static_cast<int>((view ? view->getScaleY() : 1.0f) * director->getWinSizeInPixels().height);
    float adData = static_cast<float>(store->getIntegerForKey(key::adData, 0));
    // A banner of 128 on a device height of 1280 gives 1 - 0.1 = 0.9; a device height of 0 would
    // divide by zero, so it gives 1.
    float scale = device > 0 ? 1.0f - adData / static_cast<float>(device) : 1.0f;
    if (scale < loadBanner::kMinSceneScale) scale = loadBanner::kMinSceneScale;
    pb::log("ad size form java %f", adData);
    pb::log("device scene height %d", device);
    pb::log("scale of scene %f", scale);
    SendMessageWithParams("hideAd", nullptr);
    pb::log("breaked here");
}

struct JsonDeleter {
    // json_t is reference counted, so a shared_ptr must end with json_decref instead of delete.
    void operator()(json_t* j) const { json_decref(j); }
};

}  // namespace

json_t* NDKHelper::GetJsonFromObject(pb::Ref* object) { return toJson(object, 0); }

pb::Ref* NDKHelper::GetObjectFromJson(json_t* json) { return fromJson(json, 0); }

void NDKHelper::AddSelector(const char* group, const char* name, SEL_NDKCallback selector, pb::Ref* target) {
    // Nothing checks for a name already in the list; with duplicates the earliest entry in it is
    // the one HandleMessage calls.
    selectorList.emplace_back(group ? group : "", name ? name : "", selector, target);
}

void NDKHelper::RemoveSelectorsInGroup(const char* group) {
    std::string g = group ? group : "";
    // i stays put after a removal, because the former last entry now sits there and has not been
    // looked at.
    for (size_t i = 0; i < selectorList.size();) {
        if (selectorList[i].getGroup() == g)
            RemoveAtIndex(static_cast<int>(i));
        else
            ++i;
    }
}

void NDKHelper::RemoveAtIndex(int index) {
    if (index < 0 || static_cast<size_t>(index) >= selectorList.size()) return;
    // The last entry fills the gap, so removal changes the order: taking index 0 from a, b, c
    // leaves c, b.
    selectorList[index] = selectorList.back();
    selectorList.pop_back();
}

void NDKHelper::PrintSelectorList() {
    std::string all;
    for (const auto& n : selectorList) all += n.getGroup() + "/" + n.getName() + " ";
    (void)all;
}

void NDKHelper::HandleMessage(json_t* methodName, json_t* methodParams) {
    if (!methodName || !json_is_string(methodName)) return;
    std::string name(json_string_value(methodName), json_string_length(methodName));

    const NDKCallbackNode* entry = nullptr;
    for (const auto& n : selectorList) {
        if (n.getName() == name) {
            entry = &n;
            break;
        }
    }
    if (!entry) return;

    // A message with "bundleid" ends here and does not reach the selector. Its name must still be
    // registered, but its target may be gone.
    if (methodParams && json_is_object(methodParams)) {
        if (json_t* bundleid = json_object_get(methodParams, "bundleid")) {
            bannerSizeReply(bundleid);
            return;
        }
    }

    pb::Ref* target = entry->getTarget();
    if (!target) return;  // its layer is gone
    // Selector and target are copied out of the entry before the call, since a callback that adds
    // or removes selectors can make entry dangle.
    SEL_NDKCallback selector = entry->getSelector();
    pb::Ref* data = GetObjectFromJson(methodParams);
    auto node = dynamic_cast<pb::Node*>(target);
    if (!node) {
        (target->*selector)(nullptr, data);
        return;
    }
    // Runs at the target's next step, on the main thread; never once the target is gone.
    pb::RefPtr<pb::Ref> held(data);
    // The pending action must not keep its own target alive, so the node is held weakly, while
    // held keeps the autoreleased parameters until the action runs.
    pb::WeakPtr<pb::Node> weak(node);
    auto* call = pb::CallFunc::create([weak, selector, held] {
        if (pb::Node* n = weak.get()) (static_cast<pb::Ref*>(n)->*selector)(n, held.get());
    });
    node->runAction(pb::Sequence::create(call, nullptr));
}

namespace {
// Messages from Java wait here, in order, for the main thread.
struct Inbox {
    // Guards every field below; std::mutex is not recursive, so code holding it must not call
    // ReceiveMessageText.
    std::mutex mutex;
    std::deque<std::shared_ptr<json_t>> waiting;
    bool drainQueued = false;
    unsigned long drainGeneration = 0;
    size_t dropped = 0;  // oldest messages dropped since the last log line
};
Inbox& inbox() {
    static Inbox box;
    return box;
}

void queueDrain(Inbox& box);

// Main thread, once a frame while messages wait.
void drainInbox() {
    Inbox& box = inbox();
    std::vector<std::shared_ptr<json_t>> batch;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(box.mutex);
        // Cleared before queueDrain below, which would otherwise return early and leave the rest
        // waiting until another message came. With 150 waiting, three runs take 64, 64 and 22.
        box.drainQueued = false;
        while (!box.waiting.empty() && batch.size() < NDKHelper::kMaxMessagesPerFrame) {
            batch.push_back(std::move(box.waiting.front()));
            box.waiting.pop_front();
        }
        dropped = box.dropped;
        box.dropped = 0;
        if (!box.waiting.empty()) queueDrain(box);  // the rest in the next frames
    }
    if (dropped)
        pb::log("bridge: %zu oldest messages from Java dropped (at most %zu wait)", dropped,
                NDKHelper::kMaxWaitingMessages);
    // Handled outside the lock, so a callback may receive or send messages without blocking on the
    // mutex. name and params are borrowed from the message, which the batch keeps alive.
    for (auto& message : batch) {
        json_t* obj = message.get();
        json_t* name = json_is_object(obj) ? json_object_get(obj, kNameKey) : nullptr;
        json_t* params = json_is_object(obj) ? json_object_get(obj, kParamsKey) : nullptr;
        NDKHelper::HandleMessage(name, params);
    }
}

// Under box.mutex. Tasks posted while the queue runs wait for the next frame.
void queueDrain(Inbox& box) {
    auto* tasks = pb::TaskQueue::getInstance();
    unsigned long generation = tasks->generation();
    // One posted drain is enough for any number of messages. If the queue's generation has changed
    // since, the flag no longer counts and the drain is posted again.
    if (box.drainQueued && box.drainGeneration == generation) return;
    box.drainQueued = true;
    box.drainGeneration = generation;
    tasks->post(drainInbox);
}
}  // namespace

void NDKHelper::ReceiveMessageText(const std::string& jsonText) {
    if (jsonText.size() > kMaxMessageBytes) {
        pb::log("bridge: message from Java of %zu bytes dropped (at most %zu)", jsonText.size(), kMaxMessageBytes);
        pb::Trace::event("bridge-in").integer("bytes", static_cast<long long>(jsonText.size()))
            .boolean("dropped", true).emit();
        return;
    }
    pb::Trace::event("bridge-in").str("json", jsonText).emit();
    json_error_t error;
    // Parsed before the lock is taken, so a long text does not hold up other threads. With flags 0
    // the top level must be an object or an array.
    json_t* root = json_loadb(jsonText.data(), jsonText.size(), 0, &error);
    if (!root) {
        pb::logError("on line %d: %s", error.line, error.text);
        return;
    }
    Inbox& box = inbox();
    std::lock_guard<std::mutex> lock(box.mutex);
    box.waiting.emplace_back(root, JsonDeleter());
    // The newest message stays: the 4097th pushes out the first, and the next drain reports the
    // count.
    if (box.waiting.size() > kMaxWaitingMessages) {
        box.waiting.pop_front();
        ++box.dropped;
    }
    queueDrain(box);
}

size_t NDKHelper::WaitingMessages() {
    std::lock_guard<std::mutex> lock(inbox().mutex);
    return inbox().waiting.size();
}

void NDKHelper::DropWaitingMessages() {
    std::lock_guard<std::mutex> lock(inbox().mutex);
    // A drain already posted still runs and finds nothing to do.
    inbox().waiting.clear();
    inbox().dropped = 0;
}

std::string NDKHelper::BuildMessageText(const std::string& methodName, pb::Ref* methodParams) {
    if (methodName.empty()) return "";
    json_t* obj = json_object();
    json_t* nameValue = json_stringn(methodName.data(), methodName.size());
    if (!nameValue) {
        json_decref(obj);
        pb::log("bridge: method name is not UTF-8, not sent");
        return "";
    }
    json_object_set_new(obj, kNameKey, nameValue);
    if (methodParams) {
        // Parameters that cannot be converted are left out and the message still goes.
        if (json_t* p = GetJsonFromObject(methodParams)) json_object_set_new(obj, kParamsKey, p);
    }
    // Pure ASCII reads the same in JNI's modified UTF-8. The buffer belongs to the caller, hence
    // the free below.
    char* text = json_dumps(obj, JSON_COMPACT | JSON_ENSURE_ASCII);
    std::string out = text ? text : "";
    free(text);
    json_decref(obj);
    return out;
}

void SendMessageWithParams(const std::string& methodName, pb::Ref* methodParams) {
    std::string text = NDKHelper::BuildMessageText(methodName, methodParams);
    if (text.empty()) return;
    // The engine's JNI helper attaches this thread to the VM, or hands the text
    // to the desktop host's in-process peer.
    bool delivered = pb::JniHelper::callStaticVoidMethodWithString(kJavaBridgeClass, kJavaReceiveMethod,
                                                                   "(Ljava/lang/String;)V", text);
    pb::Trace::event("bridge-out").str("json", text).boolean("delivered", delivered).emit();
}
