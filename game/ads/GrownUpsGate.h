#pragma once
// The grown-ups' check shown before a store page or an outside web page opens
// (GameConfig::setGrownUpsGate). Three number words are written on the board;
// the adult taps the matching number buttons in that order. A child who cannot
// read passes it only by chance (1 in 504), and one wrong tap closes it with
// nothing opened. The close button and the back key close it too. While it is
// up it takes every touch and the back key, so nothing below reacts.
#include <functional>
#include <string>

#include "engine/base/RefPtr.h"
#include "engine/scene/Layer.h"

namespace pb {
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Timeline;
}  // namespace pb

class GrownUpsGate : public pb::Layer {
public:
    static constexpr const char* kFile = "grownUpsGate.csb";
    static constexpr int kWords = 3;

    // Puts the check over the running scene; onPass runs once it is passed.
    // False (nothing shown) when another check is up or nothing is running.
    static bool ask(std::function<void()> onPass);
    // The check on screen, or null.
    static GrownUpsGate* current();

    using pb::Layer::init;
    bool init(std::function<void()> onPass);
    ~GrownUpsGate() override;
    void onExit() override;

    // The numbers (1 to 9, all different) to tap, in order.
    const int* getAnswer() const { return answer; }
    int getProgress() const { return progress; }

private:
    bool onTouchBegan(const pb::Vec2& glPoint);
    void finish(const char* result);
    void dropListeners();

    std::function<void()> onPass;
    pb::Node* root = nullptr;
    pb::Node* gate = nullptr;
    pb::Timeline* timeline = nullptr;
    pb::RefPtr<pb::EventListenerTouchOneByOne> touchListener;
    pb::RefPtr<pb::EventListenerKeyboard> keyListener;
    int answer[kWords] = {1, 2, 3};
    int progress = 0;
    bool finished = false;
};
