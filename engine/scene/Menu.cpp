/*
 * Turns touches into presses and activations of child items, and lays those items out in a column
 * or row. The listener's callbacks share two fields: _tracking says that a touch is claimed, and
 * _selected names the item now under it, which may be none. A began touch sets both, moves change
 * _selected, and an end or cancel clears both. Exit, disabling and removal of the pressed item go
 * through the cancel path too.
 */
#include "engine/scene/Menu.h"

#include <algorithm>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/scene/Director.h"

namespace pb {

Menu* Menu::create() { return createWithArray({}); }

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* m = new (std::nothrow) Menu();
    if (m && m->initWithArray(items)) {
        m->autorelease();
        return m;
    }
    delete m;
    return nullptr;
}

Menu::~Menu() = default;

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    Size win = Director::getInstance()->getWinSize();
    setPosition(Vec2(win.width / 2, win.height / 2));
    for (MenuItem* item : items)
        if (item) addChild(item);

    _listener.reset(EventListenerTouchOneByOne::create());
    if (!_listener) return false;
    _listener->setSwallowTouches(true);
    _listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    _listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    _listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    _listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    // Registered for this node, so the pause in Node::onExit and the resume in Node::onEnter apply
    // to the listener too.
    if (auto* d = Director::getInstance()->getEventDispatcher()) d->addEventListenerWithSceneGraphPriority(_listener.get(), this);
    return true;
}

void Menu::setEnabled(bool e) {
    _enabled = e;
    // Drops a touch in progress: its later end finds _tracking false and activates nothing.
    if (!e) onTouchCancelled(nullptr, nullptr);
}

std::vector<MenuItem*> Menu::items() const {
    std::vector<MenuItem*> out;
    for (Node* c : getChildren())
        if (auto* item = dynamic_cast<MenuItem*>(c)) out.push_back(item);
    return out;
}

MenuItem* Menu::getItemForTouch(const Touch* touch) {
    if (!touch) return nullptr;
    Vec2 local = convertToNodeSpace(touch->getLocation());
    auto list = items();
    // Front-most first: the reverse of the draw order.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        MenuItem* item = *it;
        if (item->isVisible() && item->isEnabled() && item->rect().containsPoint(local)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
    // With _tracking set, a second finger is refused until the first one ends or is cancelled.
    if (!_enabled || _tracking || !isVisibleInTree()) return false;
    MenuItem* item = getItemForTouch(touch);
    if (!item) return false;
    _tracking = true;
    _selected = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*) {
    if (!_tracking) return;
    MenuItem* item = getItemForTouch(touch);
    MenuItem* current = _selected.get();
    if (item == current) return;
    if (current) current->unselected();
    // May store null: the touch stays claimed, and sliding back on to an item presses it again.
    _selected = item;
    if (item) item->selected();
}

void Menu::onTouchEnded(Touch* touch, Event*) {
    if (!_tracking) return;
    // State is cleared before activate, so a callback that changes this menu finds it idle.
    _tracking = false;
    MenuItem* item = _selected.get();
    _selected.reset();
    if (!item) return;
    item->unselected();
    // Activate only when the finger lifts on the pressed item.
    if (_enabled && item->getParent() == this && getItemForTouch(touch) == item) {
        // The callback may remove the menu, so it is held until this block ends.
        RefPtr<Menu> keep(this);
        item->activate();
    }
}

void Menu::onTouchCancelled(Touch*, Event*) {
    _tracking = false;
    if (MenuItem* item = _selected.get()) item->unselected();
    _selected.reset();
}

void Menu::onExit() {
    onTouchCancelled(nullptr, nullptr);
    Layer::onExit();
}

void Menu::removeChild(Node* child, bool cleanup) {
    // Cancel first, while the item is still a child and can be unselected.
    if (child && child == _selected.get()) onTouchCancelled(nullptr, nullptr);
    Layer::removeChild(child, cleanup);
}

void Menu::alignItemsVerticallyWithPadding(float padding) {
    auto list = items();
    // Starting at -padding counts one gap fewer than items. Three items 40 high with padding 5
    // give 130, so y starts at 65 and the centres fall at 45, 0 and -45.
    float height = -padding;
    for (MenuItem* i : list) height += i->getContentSize().height * i->getScaleY() + padding;
    float y = height / 2;
    for (MenuItem* i : list) {
        float h = i->getContentSize().height * i->getScaleY();
        i->setPosition(Vec2(0, y - h / 2));
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    auto list = items();
    float width = -padding;
    for (MenuItem* i : list) width += i->getContentSize().width * i->getScaleX() + padding;
    // Starts at the left edge. Two items 100 wide with padding 10 give 210, so x starts at -105
    // and the centres fall at -55 and 55.
    float x = -width / 2;
    for (MenuItem* i : list) {
        float w = i->getContentSize().width * i->getScaleX();
        i->setPosition(Vec2(x + w / 2, 0));
        x += w + padding;
    }
}

}  // namespace pb
