#pragma once
// Stands in for the app's Java side and its ad SDK on the desktop. It hears
// the game's messages through the JNI helper's peer seam (JSON text out) and
// answers through the bridge's receive path (JSON text in), on simulated time:
//   loadAdMobBanner          -> "returnFromBanner" {"bundleid": "<banner px>"}
//   requestAdMobInterstitial -> "returnFromAD"
//   loadAdMobInterstitial    -> a full-screen placeholder over the game; closing
//                               it (button, or by itself in auto mode) sends
//                               "onCloseReturn"
//   showAd / hideAd          -> a labelled banner strip across the top, filling
//                               the band a squeezed scene leaves above it
// While the placeholder is up it takes every touch that starts, before the
// game's dispatcher sees it (Director::setInputFilter).
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/RefPtr.h"
#include "host/desktop/Options.h"

namespace pb {
class Node;
class Scene;
class LayerColor;
enum class TouchPhase;
}  // namespace pb

namespace tt::host {

class JavaStandIn {
public:
    struct Timing {
        double bannerReply = 0.5;    // seconds until "returnFromBanner"
        double adLoaded = 0.3;       // until "returnFromAD"
        double closeUsable = 2.0;    // the close button works after this (at most 5 s)
        double autoClose = 3.0;      // auto mode closes by itself
    };

    JavaStandIn(AdsMode mode, int bannerHeightPx, std::function<double()> clock);
    ~JavaStandIn();

    // Installs the JNI peer and the input filter.
    void install();
    void uninstall();

    // Main thread, once a frame before the frame runs: delivers due replies,
    // closes the placeholder on time, keeps the overlay on the shown scene.
    void update();

    // The outgoing side (any thread): one message text from the game.
    void onGameMessage(const std::string& jsonText);
    // Input filter body: true swallows the touch.
    bool filterTouch(pb::TouchPhase phase, int id, const pb::Vec2& designPoint);

    bool bannerShown() const { return _bannerShown; }
    bool interstitialUp() const { return _interstitialUp; }
    // Design-space box of the placeholder's close button.
    pb::Rect closeButtonBox() const;
    // The stand-ins (not part of any scene: drawn over the game, never captured).
    pb::Node* overlay() const { return _overlay.get(); }
    // Design points the banner strip takes at the top of the frame.
    float bannerStripHeight() const;
    Timing timing;

private:
    struct Pending {
        double at;
        std::string text;
    };
    void sendToGame(const std::string& text);
    void closeInterstitial(const char* how);
    void buildOverlay();
    void placeOverlay();
    void refreshOverlay();

    AdsMode _mode;
    int _bannerPx;
    std::function<double()> _clock;
    std::mutex _mutex;                  // guards _incoming and _outgoing
    std::vector<std::string> _outgoing; // game -> stand-in, handled in update()
    std::vector<Pending> _replies;      // stand-in -> game, main thread only
    bool _bannerShown = false;
    bool _interstitialUp = false;
    double _interstitialAt = 0;
    std::vector<int> _heldTouches;      // touches that began on the placeholder
    pb::RefPtr<pb::Node> _overlay;      // the director's overlay
    pb::Node* _banner = nullptr;
    pb::Node* _interstitial = nullptr;
    pb::Node* _closeButton = nullptr;
};

}  // namespace tt::host
