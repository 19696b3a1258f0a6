#pragma once
// Exit panel of the selection scene, the photo scene and every activity:
// the back key opens it; "yes" quits, the other buttons close it. With an exit
// list and picture it also shows two promoted apps and a rate button.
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
class Timeline;
enum class KeyCode;
}  // namespace pb

class exitMenu : public loadAd {
public:
    static exitMenu* create(pb::Menu* menu, pb::Layer* layer);
    static exitMenu* createExitMenu(pb::Menu* menu, pb::Layer* layer);
    using loadAd::init;
    bool init(pb::Menu* menu, pb::Layer* layer);
    ~exitMenu() override;

    void onHttpRequestCompleted(pb::HttpClient* client, pb::HttpResponse* response);
    // Plain panel: "yes" and "no" only.
    void loadDefault();

    bool onTouchBegan(pb::Touch* touch, pb::Event* event);
    void onKeyReleased(pb::KeyCode key, pb::Event* event);
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void exitEventHandler();

    bool isExitPanelOpen() const { return exitPanelOpen; }
    bool isBusy() const { return busy; }
    int getExitRow() const { return exitRow; }
    pb::Node* getPanel() const { return panel.root; }

protected:
    void registerKeyboard();
    void openPanel();
    void closePanel(const std::string& button);
    void setCells();
    exitpanel::Slots exitSlots();

    pb::Menu* menu = nullptr;
    pb::Layer* layer = nullptr;
    exitpanel::Panel panel;
    pb::RefPtr<pb::EventListenerKeyboard> keyListener;
    pb::EventListenerTouchOneByOne* touchListener = nullptr;
    bool isOnLoading = false;
    bool exitPanelOpen = false;
    bool busy = false;
    bool exitPictureReady = false;
    bool hasPictures = false;
    int exitRow = 0;
    std::string exitIds[4];
};
