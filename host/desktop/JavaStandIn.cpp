/*
 * Plays the far end of the game's ad messages inside the same process. Text from the game is only
 * queued when it arrives; update() drains that queue, turns requests into replies stamped with a
 * due time, sends those that are due and then brings the overlay in line with the flags. The touch
 * filter works between updates and shares the interstitial flag and its start time with them. All
 * delays are measured on the clock passed in, and install() connects both the message and the
 * touch input.
 */
#include "host/desktop/JavaStandIn.h"

#include <jansson.h>

#include <algorithm>
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/platform/jni/JniHelper.h"
#include "engine/renderer/GLView.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"
#include "game/ads/NDKHelper.h"
#include "host/desktop/BitmapText.h"

namespace tt::host {

namespace {

// The root object takes over the reference to params, so callers must not release it. With null
// params the key is left out: {"calling_method_name":"returnFromAD"}.
std::string message(const char* name, json_t* params /* stolen, may be null */) {
    json_t* root = json_object();
    json_object_set_new(root, "calling_method_name", json_string(name));
    if (params) json_object_set_new(root, "calling_method_params", params);
    char* s = json_dumps(root, JSON_COMPACT | JSON_ENSURE_ASCII);
    std::string out = s ? s : "";
    free(s);
    json_decref(root);
    return out;
}

}  // namespace

JavaStandIn::JavaStandIn(AdsMode mode, int bannerHeightPx, std::function<double()> clock)
    : _mode(mode), _bannerPx(bannerHeightPx), _clock(std::move(clock)) {}

// The peer and the input filter capture this, so they are removed before the members go. The
// overlay is taken off the director only if it is still this one.
JavaStandIn::~JavaStandIn() {
    uninstall();
    if (_overlay) {
        if (auto* d = pb::Director::peekInstance(); d && d->getOverlay() == _overlay.get()) d->setOverlay(nullptr);
    }
}

void JavaStandIn::install() {
    pb::JniHelper::setPeer([this](const std::string& cls, const std::string& method, const std::string& arg) {
        if (cls == kJavaBridgeClass && method == kJavaReceiveMethod) onGameMessage(arg);
        else pb::logWarning("java stand-in: no method %s.%s", cls.c_str(), method.c_str());
    });
    pb::Director::getInstance()->setInputFilter(
        [this](pb::TouchPhase ph, int id, const pb::Vec2& p) { return filterTouch(ph, id, p); });
}

void JavaStandIn::uninstall() {
    pb::JniHelper::setPeer(nullptr);
    if (auto* d = pb::Director::getInstance()) d->setInputFilter(nullptr);
}

void JavaStandIn::onGameMessage(const std::string& text) {
    std::lock_guard<std::mutex> lock(_mutex);
    _outgoing.push_back(text);
}

void JavaStandIn::sendToGame(const std::string& text) { NDKHelper::ReceiveMessageText(text); }

void JavaStandIn::update() {
    std::vector<std::string> out;
    {
        // Swapping the queue out leaves the mutex free while replies are sent. A message the game
        // sends from inside a reply locks it again in onGameMessage, which would deadlock if it
        // were still held; that message waits for the next update().
        std::lock_guard<std::mutex> lock(_mutex);
        out.swap(_outgoing);
    }
    const double now = _clock();
    for (const std::string& text : out) {
        json_error_t err;
        json_t* root = json_loads(text.c_str(), 0, &err);
        const char* name = root ? json_string_value(json_object_get(root, "calling_method_name")) : nullptr;
        if (!name) {
            pb::logWarning("java stand-in: unreadable message from the game: %s", text.c_str());
            if (root) json_decref(root);
            continue;
        }
        // name points into root, so it is copied before root is released.
        std::string n = name;
        json_decref(root);
        // These two come before the mode check, so the banner flag follows the game even in
        // AdsMode::None.
        if (n == "showAd") _bannerShown = true;
        else if (n == "hideAd") _bannerShown = false;
        if (_mode == AdsMode::None) continue;  // no SDK: nothing is ever answered
        if (n == "loadAdMobBanner") {
            json_t* p = json_object();
            json_object_set_new(p, "bundleid", json_string(std::to_string(_bannerPx).c_str()));
            _replies.push_back({now + timing.bannerReply, message("returnFromBanner", p)});
        } else if (n == "requestAdMobInterstitial") {
            _replies.push_back({now + timing.adLoaded, message("returnFromAD", nullptr)});
        } else if (n == "loadAdMobInterstitial") {
            // A repeated request while one is up is ignored and does not restart the close delays.
            if (!_interstitialUp) {
                _interstitialUp = true;
                _interstitialAt = now;
            }
        }
    }
    // Replies that are due, in order.
    std::stable_sort(_replies.begin(), _replies.end(), [](const Pending& a, const Pending& b) { return a.at < b.at; });
    // The tolerance absorbs clock rounding: a reply due at 0.5 still goes out at 0.4999999999.
    // Each entry leaves the queue before it is sent, and the stable sort keeps equal due times in
    // request order.
    while (!_replies.empty() && _replies.front().at <= now + 1e-9) {
        std::string text = _replies.front().text;
        _replies.erase(_replies.begin());
        sendToGame(text);
    }
    if (_interstitialUp && _mode == AdsMode::Auto && now - _interstitialAt >= timing.autoClose - 1e-9)
        closeInterstitial("auto");
    placeOverlay();
    refreshOverlay();
}

void JavaStandIn::closeInterstitial(const char* how) {
    if (!_interstitialUp) return;
    // Cleared before onCloseReturn is sent, so game code run by that message sees the placeholder
    // as closed, and a nested call returns at once.
    _interstitialUp = false;
    pb::log("java stand-in: interstitial closed (%s)", how);
    sendToGame(message("onCloseReturn", nullptr));
}

pb::Rect JavaStandIn::closeButtonBox() const { return pb::Rect(800, 540, 140, 80); }

bool JavaStandIn::filterTouch(pb::TouchPhase phase, int id, const pb::Vec2& p) {
    auto held = std::find(_heldTouches.begin(), _heldTouches.end(), id);
    if (phase == pb::TouchPhase::Began) {
        if (!_interstitialUp) return false;
        // Recorded even if this press closes the placeholder, so its later moves and end do not
        // reach the game. The push may invalidate held, which is not used again on this path.
        if (held == _heldTouches.end()) _heldTouches.push_back(id);
        double shownFor = _clock() - _interstitialAt;
        // With closeUsable at 2.0, a press on the button after 1.5 s is swallowed without closing;
        // from 2.0 s on it closes.
        if (shownFor >= timing.closeUsable - 1e-9 && closeButtonBox().containsPoint(p)) closeInterstitial("button");
        return true;
    }
    // Moves and ends of a touch that began on the placeholder stay with it,
    // even after it closed; touches that began on the game go on to the game.
    if (held == _heldTouches.end()) return false;
    if (phase == pb::TouchPhase::Ended || phase == pb::TouchPhase::Cancelled) _heldTouches.erase(held);
    return true;
}

void JavaStandIn::buildOverlay() {
    _overlay.reset(pb::Node::create());
    _overlay->setName("hostOverlay");
    _overlay->setContentSize(pb::Size(960, 640));

    // Opaque, as the phone's own views are: nothing of the game shows through.
    auto* banner = pb::LayerColor::create(pb::Color4B(59, 42, 58, 255), 960, 100);
    banner->setName("adBanner");
    if (auto* l = makeLabel("BANNER AD - DESKTOP STAND-IN", 3)) {
        l->setName("adBannerLabel");
        banner->addChild(l);
    }
    _overlay->addChild(banner);
    _banner = banner;

    auto* inter = pb::LayerColor::create(pb::Color4B(59, 42, 58, 255), 960, 640);
    inter->setName("adInterstitial");
    if (auto* l = makeLabel("INTERSTITIAL AD", 8)) {
        l->setPosition(480, 360);
        inter->addChild(l);
    }
    if (auto* l = makeLabel("DESKTOP STAND-IN", 4)) {
        l->setPosition(480, 280);
        inter->addChild(l);
    }
    pb::Rect box = closeButtonBox();
    auto* close = pb::LayerColor::create(pb::Color4B(255, 123, 123, 255), box.size.width, box.size.height);
    close->setPosition(box.origin);
    close->setName("adClose");
    if (auto* l = makeLabel("CLOSE", 4)) {
        l->setPosition(box.size.width / 2, box.size.height / 2);
        close->addChild(l);
    }
    inter->addChild(close);
    _overlay->addChild(inter);
    _interstitial = inter;
    _closeButton = close;
}

// The overlay is drawn by the director after the frame's captures are taken,
// as the phone draws its ad views beside the game's surface.
void JavaStandIn::placeOverlay() {
    if (!_overlay) buildOverlay();
    auto* d = pb::Director::getInstance();
    if (d->getOverlay() != _overlay.get()) d->setOverlay(_overlay.get());
}

float JavaStandIn::bannerStripHeight() const {
    pb::Director* d = pb::Director::getInstance();
    pb::Scene* scene = d->getRunningScene();
    // During a transition the running scene is the transition itself, so the incoming scene is
    // measured instead.
    if (auto* t = dynamic_cast<pb::TransitionScene*>(scene)) scene = t->getInScene();
    // A squeezed scene leaves a band above its layer: the strip fills exactly that.
    if (scene) {
        for (pb::Node* c : scene->getChildren()) {
            if (!dynamic_cast<pb::Layer*>(c)) continue;
            const float band = 640.0f - c->getBoundingBox().getMaxY();
            // A layer whose top is at 560 gives a band of 80. A gap of half a point or less counts
            // as unsqueezed, and only the first Layer child is considered.
            if (band > 0.5f && band < 640.0f) return band;
            break;
        }
    }
    // Unsqueezed: the reported height in device pixels, at the current frame size.
    const pb::GLView* view = d->getOpenGLView();
    const float scaleY = view ? view->getScaleY() : 1.0f;
    // 100 px at a vertical scale of 1.25 make 80 design points. The 0.01 floor avoids dividing by
    // zero, and the cap keeps the strip within the 640-point height.
    return std::min(640.0f, static_cast<float>(_bannerPx) / std::max(0.01f, scaleY));
}

void JavaStandIn::refreshOverlay() {
    if (!_overlay) return;
    // _bannerShown itself is untouched, so the strip returns once the interstitial closes.
    _banner->setVisible(_bannerShown && !_interstitialUp);
    if (_banner->isVisible()) {
        const float h = bannerStripHeight();
        _banner->setContentSize(pb::Size(960, h));
        _banner->setPosition(0, 640 - h);
        if (pb::Node* l = _banner->getChildByName("adBannerLabel")) l->setPosition(480, h / 2);
    }
    _interstitial->setVisible(_interstitialUp);
    if (_interstitialUp) {
        bool usable = _clock() - _interstitialAt >= timing.closeUsable - 1e-9;
        // The same time test as in filterTouch, so the button looks dimmed for as long as it
        // ignores presses.
        _closeButton->setOpacity(usable ? 255 : 90);
    }
}

}  // namespace tt::host
