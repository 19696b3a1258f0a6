#pragma once
// Main-menu overlay: the big promotion picture, the strip of four new apps,
// the privacy button and dialog, and the exit panel.
#include <string>

#include "engine/base/RefPtr.h"
#include "game/ads/ExitPanel.h"
#include "game/ads/loadAd.h"

namespace pb {
class Menu;
class Touch;
class Event;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class HttpClient;
class HttpResponse;
class Sprite;
class Timeline;
enum class KeyCode;
}  // namespace pb

class mainAd : public loadAd {
public:
    static mainAd* create(pb::Menu* menu, pb::Layer* layer);
    static mainAd* createmainAd(pb::Menu* menu, pb::Layer* layer);
    using loadAd::init;
    bool init(pb::Menu* menu, pb::Layer* layer);
    ~mainAd() override;

    void onHttpRequestCompleted(pb::HttpClient* client, pb::HttpResponse* response);   // start list
    void onHttpRequestCompleted2(pb::HttpClient* client, pb::HttpResponse* response);  // exit list
    void loadDefault();   // does nothing
    void loadDefault2();  // plain exit panel
    void animateNewApps();

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onKeyReleased(pb::KeyCode key, pb::Event* event);
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void exitEventHandler();

    bool isExitPanelOpen() const { return exitPanelOpen; }
    bool isPolicyShown() const { return policyShown; }
    bool isPopupTouchBlocked() const { return popupTouchBlocked; }
    int getThumbFrame() const { return thumbFrame; }
    int getExitRow() const { return exitRow; }
    pb::Node* getPopup() const { return popup; }
    pb::Node* getPanel() const { return panel.root; }
    pb::Node* getPicture() const { return ad; }
    pb::Node* getPictureClose() const { return adCross; }

    // The big picture is fitted into this frame (points, centred where the
    // layout puts "ad"); its close control is at least kCloseSide across.
    static constexpr pb::Size kPictureFrame{520, 360};
    static constexpr float kCloseSide = 80;
    // Taps on the picture open nothing for this long after it starts to appear.
    static constexpr double kPictureTapDelay = 2.0;

protected:
    void registerKeyboard();
    void openPanel();
    void closePanel(const std::string& button, bool byBackKey);
    void setCells();
    exitpanel::Slots exitSlots();
    void setThumbCell();
    void closePicture(bool openPromo);
    void closePolicyByBack();
    void playPolicyOut();
    void fitPicture(pb::Sprite* picture);
    void pictureIncoming();
    bool hitIn(pb::Node* space, pb::Node* node, const pb::Vec2& glPoint) const;
    bool exitPanelTouch(const pb::Vec2& glPoint);

    pb::Menu* menu = nullptr;
    pb::Layer* layer = nullptr;
    pb::Node* popup = nullptr;
    pb::Timeline* popupTimeline = nullptr;
    pb::Node* ad = nullptr;
    pb::Node* adCross = nullptr;
    pb::Node* newImg = nullptr;
    pb::Node* newAppImages = nullptr;
    pb::Node* privacyBtn = nullptr;
    pb::Node* modal = nullptr;
    pb::Node* modalCross = nullptr;
    pb::Node* link = nullptr;
    pb::Node* btnOk = nullptr;
    exitpanel::Panel panel;
    pb::RefPtr<pb::EventListenerKeyboard> keyListener;
    pb::EventListenerTouchOneByOne* touchListener = nullptr;

    bool popupTouchBlocked = false;
    bool exitPanelOpen = false;
    bool policyShown = true;
    bool policyBackPending = true;
    bool policyClosedByBack = false;
    bool firstSwitchOn = false, secondSwitchOn = true;
    bool adPictureReady = false, thumbPictureReady = false, exitPictureReady = false;
    bool onMain = false;
    bool hasPictures = false;
    bool pictureTapBlocked = false;
    int thumbFrame = 0;
    int thumbCellSize = 150;
    int exitRow = 0;
    std::string newAppIds[4], promoLink, exitIds[4];
};
