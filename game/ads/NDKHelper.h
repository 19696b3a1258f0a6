#pragma once
// JSON message bridge with the app's Java side. Outgoing messages go through
// the engine's JNI helper (traced "bridge-out"); incoming ones arrive at the
// JNI entry on any thread (traced "bridge-in") and are handled on the main
// thread.
#include <string>
#include <vector>

#include "game/ads/NDKCallbackNode.h"

typedef struct json_t json_t;

namespace pb {
class Ref;
}

// Sends {"calling_method_name": name, "calling_method_params": params}. Nothing
// when name is empty.
void SendMessageWithParams(const std::string& methodName, pb::Ref* methodParams);

class NDKHelper {
public:
    static void AddSelector(const char* group, const char* name, SEL_NDKCallback selector, pb::Ref* target);
    static void RemoveSelectorsInGroup(const char* group);
    static void RemoveAtIndex(int index);
    static void PrintSelectorList();

    // New reference, or null for unsupported objects.
    static json_t* GetJsonFromObject(pb::Ref* object);
    // Autoreleased engine object, or null.
    static pb::Ref* GetObjectFromJson(json_t* json);

    // Dispatch of one incoming message (main thread).
    static void HandleMessage(json_t* methodName, json_t* methodParams);

    // Incoming text: parse, trace, then handle on the main thread, in order,
    // at most kMaxMessagesPerFrame a frame. Safe from any thread. A text over
    // kMaxMessageBytes is dropped with a log line; beyond kMaxWaitingMessages
    // waiting, the oldest are dropped (one counted log line a frame).
    static void ReceiveMessageText(const std::string& jsonText);
    static constexpr size_t kMaxMessageBytes = 64 * 1024;
    static constexpr size_t kMaxMessagesPerFrame = 64;
    static constexpr size_t kMaxWaitingMessages = 4096;
    static size_t WaitingMessages();
    // Forgets the waiting messages (a fresh run, tests).
    static void DropWaitingMessages();

    // Outgoing text of a message (compact, ASCII-escaped); "" when name is empty.
    static std::string BuildMessageText(const std::string& methodName, pb::Ref* methodParams);

    // Read-only view for tests and debugging.
    static const std::vector<NDKCallbackNode>& getSelectorList() { return selectorList; }

private:
    static std::vector<NDKCallbackNode> selectorList;
};

// Java class and method the outgoing side calls.
inline constexpr const char* kJavaBridgeClass = "net/kelpoworks/TinyTownTales/AndroidNDKHelper";
inline constexpr const char* kJavaReceiveMethod = "RecieveCppMessage";
