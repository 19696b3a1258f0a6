#pragma once
// The exit panel shared by the main-menu overlay and the exit menu: building
// one of its two layouts, the picture cells and the buttons' hit test.
#include <functional>
#include <string>

#include "engine/base/Math.h"
#include "engine/base/RefPtr.h"

namespace pb {
class Event;
class EventListenerKeyboard;
class Node;
class Timeline;
class HttpResponse;
enum class KeyCode;
}  // namespace pb

namespace exitpanel {

inline constexpr const char* kPlainFile = "exitMenu.csb";
inline constexpr const char* kPicturesFile = "exitMenuLand.csb";
inline constexpr int kCell = 200;

struct Panel {
    pb::Node* root = nullptr;
    pb::Timeline* timeline = nullptr;
    pb::Node* text = nullptr;
    bool withPictures = false;
};

// Loads the layout, adds it to `owner` at (480, 320), global z 20, with its
// timeline paused at frame 0. Replaces `old` (removed) if given.
Panel build(pb::Node* owner, bool withPictures, Panel* old = nullptr);
// "exitAd_0" / "exitAd_1" show the row's two cells of the exit picture.
void setCells(const Panel& panel, int row, const std::string& picturePath);
// First button under the touch (GL point): "no", "rateus", "exitAd_0",
// "exitAd_1", "yes"; "" when none.
std::string hitButton(const Panel& panel, const pb::Vec2& glPoint);
void play(const Panel& panel, const char* animation);
bool isBackKey(pb::KeyCode key);
// The owner's back-key listener has a fixed priority, so it does not go with the
// node: drop removes and releases it (null after); replace drops the old one and
// registers a new one (priority 3) calling onReleased.
void dropKeyListener(pb::RefPtr<pb::EventListenerKeyboard>& listener);
void replaceKeyListener(pb::RefPtr<pb::EventListenerKeyboard>& listener,
                        std::function<void(pb::KeyCode, pb::Event*)> onReleased);
// Store page for "rateus", "exitAd_0" and "exitAd_1".
void openButtonLink(const std::string& button, int row, const std::string ids[4]);

// The panel members of an owner, by reference: each owner keeps its own
// members and hands them to the steps below.
struct Slots {
    pb::Node* owner;
    Panel& panel;
    bool& open;         // the panel is on screen
    bool& hasPictures;  // the pictures layout is loaded
    int& row;           // the picture row shown
    std::string* ids;   // the four store ids of the exit list
    std::function<void()> registerKeyboard;
};

// Closed plain layout, keyboard listener made again.
void loadPlain(const Slots& s);
// setCells with the stored exit picture.
void setStoredCells(const Slots& s);
// A random row of the stored picture, when the pictures layout is loaded.
void pickRow(const Slots& s);
// After the exit-list request: an answer 200, a downloaded and usable stored
// picture and a loadable pictures layout give the pictures panel (ids from
// the stored list, busy cleared, a random row); anything else loadDefault().
void afterListRequest(const Slots& s, pb::HttpResponse* response, bool pictureReady, bool& busy,
                      const std::function<void()>& loadDefault);

}  // namespace exitpanel
