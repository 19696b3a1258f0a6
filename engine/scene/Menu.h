#pragma once
// A layer of MenuItems that takes touches with its own scene-graph listener.
// A touch that begins on an enabled, visible item is claimed and swallowed;
// the item shows pressed while the finger is on it and is activated when the
// touch ends on it. Touches that hit no item pass on to listeners behind.
// Like any layer, a menu sits at the screen's centre by default, so item
// positions are relative to the centre until the menu is moved.
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MenuItem.h"

namespace pb {

class EventListenerTouchOneByOne;
class Event;
class Touch;

class Menu : public Layer {
public:
    static Menu* create();
    // Menu::create(a, b, nullptr): the trailing null is optional; null items
    // (failed creations) are skipped.
    template <class... More>
    static Menu* create(MenuItem* first, More... more) {
        std::vector<MenuItem*> items{first, static_cast<MenuItem*>(more)...};
        return createWithArray(items);
    }
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    static Menu* createWithItem(MenuItem* item) { return createWithArray({item}); }

    bool init() override { return initWithArray({}); }
    bool initWithArray(const std::vector<MenuItem*>& items);

    // A disabled menu ignores touches (its items keep their own state).
    void setEnabled(bool e);
    bool isEnabled() const { return _enabled; }

    // The item under a touch (enabled, visible, front-most), or null.
    MenuItem* getItemForTouch(const Touch* touch);
    MenuItem* getSelectedItem() const { return _selected.get(); }

    void alignItemsVertically() { alignItemsVerticallyWithPadding(5); }
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally() { alignItemsHorizontallyWithPadding(5); }
    void alignItemsHorizontallyWithPadding(float padding);

    ~Menu() override;
    void onExit() override;
    void removeChild(Node* child, bool cleanup = true) override;

    EventListenerTouchOneByOne* getTouchListener() const { return _listener.get(); }

protected:
    bool onTouchBegan(Touch* touch, Event* event);
    void onTouchMoved(Touch* touch, Event* event);
    void onTouchEnded(Touch* touch, Event* event);
    void onTouchCancelled(Touch* touch, Event* event);
    std::vector<MenuItem*> items() const;

    bool _enabled = true;
    bool _tracking = false;
    WeakPtr<MenuItem> _selected;
    RefPtr<EventListenerTouchOneByOne> _listener;
};

}  // namespace pb
