#pragma once
// Entry functions of the bridge fuzz target, shared with the corpus replay
// test. Each returns false when an invariant breaks (the fuzzer traps on it).
#include <jansson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/TaskQueue.h"
#include "engine/base/Value.h"
#include "engine/platform/store/KeyValueStore.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/ads/NDKHelper.h"
#include "game/app/StoredSettings.h"

namespace ttfuzz {

inline bool sameJson(json_t* a, json_t* b) { return (!a && !b) || (a && b && json_equal(a, b)); }

// JSON text -> engine objects -> JSON: after one conversion every scalar is a
// string and nulls are gone, so a second round trip must give the same value,
// and its compact ASCII text must parse back to it.
inline bool conversionRoundTrip(const uint8_t* data, size_t size) {
    json_error_t err;
    json_t* in = json_loadb(reinterpret_cast<const char*>(data), size, JSON_DECODE_ANY, &err);
    if (!in) return true;
    bool ok = true;
    {
        pb::AutoreleasePool pool;
        json_t* once = NDKHelper::GetJsonFromObject(NDKHelper::GetObjectFromJson(in));
        json_t* twice = NDKHelper::GetJsonFromObject(NDKHelper::GetObjectFromJson(once));
        ok = sameJson(once, twice);
        if (ok && once) {
            char* text = json_dumps(once, JSON_COMPACT | JSON_ENSURE_ASCII | JSON_ENCODE_ANY);
            ok = text != nullptr;
            if (text) {
                for (const char* c = text; *c; ++c)
                    if (static_cast<unsigned char>(*c) >= 0x80) ok = false;
                json_t* back = json_loads(text, JSON_DECODE_ANY, &err);
                ok = ok && sameJson(once, back);
                if (back) json_decref(back);
                free(text);
            }
        }
        if (once) json_decref(once);
        if (twice) json_decref(twice);
    }
    json_decref(in);
    return ok;
}

// A node that counts the bridge calls it receives.
class FuzzReceiver : public pb::Node {
public:
    PB_CREATE_FUNC(FuzzReceiver)
    void onMessage(pb::Node*, pb::Ref* data) {
        ++calls;
        if (json_t* j = NDKHelper::GetJsonFromObject(data)) json_decref(j);
    }
    void onBanner(pb::Node*, pb::Ref*) { ++bannerCalls; }
    int calls = 0;
    int bannerCalls = 0;
};

// The whole receive path as the JNI entry drives it, without a VM: text in,
// parse, queue to the main thread, dispatch, callback at the target's next
// step. Needs a running director (the caller sets one up).
inline bool receivePath(const uint8_t* data, size_t size) {
    auto* scene = pb::Director::getInstance()->getRunningScene();
    if (!scene) return false;
    auto* receiver = FuzzReceiver::create();
    scene->addChild(receiver);
    NDKHelper::RemoveSelectorsInGroup("fuzz");
    NDKHelper::RemoveSelectorsInGroup("bannerSel");
    NDKHelper::AddSelector("fuzz", "cb", static_cast<SEL_NDKCallback>(&FuzzReceiver::onMessage), receiver);
    NDKHelper::AddSelector("bannerSel", "returnFromBanner", static_cast<SEL_NDKCallback>(&FuzzReceiver::onBanner),
                           receiver);
    pb::KeyValueStore::getInstance()->setIntegerForKey(key::adData, 0);

    NDKHelper::ReceiveMessageText(std::string(reinterpret_cast<const char*>(data), size));
    for (int i = 0; i < 3; ++i) pb::Director::getInstance()->mainLoop(1.0f / 30);

    // A message runs at most one callback, and a banner height is never stored
    // negative.
    bool ok = receiver->calls + receiver->bannerCalls <= 1 &&
              pb::KeyValueStore::getInstance()->getIntegerForKey(key::adData, 0) >= 0;
    NDKHelper::RemoveSelectorsInGroup("fuzz");
    NDKHelper::RemoveSelectorsInGroup("bannerSel");
    receiver->removeFromParent();
    pb::TaskQueue::getInstance()->clear();
    return ok;
}

}  // namespace ttfuzz
