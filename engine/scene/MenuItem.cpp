/*
 * Keeps the enabled and pressed state of an item, runs its callback, and in the sprite form shows
 * the image that fits the state. State changes go through virtual methods: the base version sets
 * the flag, then the sprite version recomputes which image is visible. The image slots are plain
 * pointers to child nodes, which the node tree keeps alive, so a slot and the child list have to
 * change together.
 */
#include "engine/scene/MenuItem.h"

#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"

namespace pb {

// --- MenuItem -----------------------------------------------------------------

MenuItem* MenuItem::create() { return create(nullptr); }

MenuItem* MenuItem::create(const Callback& callback) {
    auto* item = new (std::nothrow) MenuItem();
    if (item && item->initWithCallback(callback)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool MenuItem::initWithCallback(const Callback& callback) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = callback;
    _enabled = true;
    _selected = false;
    return true;
}

void MenuItem::activate() {
    if (!_enabled || !_callback) return;
    // The callback may remove this item (or its whole scene).
    RefPtr<MenuItem> keep(this);
    // Calls a copy, because the callback may itself call setCallback and replace _callback while
    // it runs.
    auto cb = _callback;
    cb(this);
}

void MenuItem::selected() { _selected = true; }
void MenuItem::unselected() { _selected = false; }

void MenuItem::setEnabled(bool enabled) {
    _enabled = enabled;
    // The virtual call lets a subclass drop its pressed look as well as the flag.
    if (!enabled && _selected) unselected();
}

// --- MenuItemSprite -----------------------------------------------------------

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, const Callback& callback) {
    auto* item = new (std::nothrow) MenuItemSprite();
    if (item && item->initWithNormalSprite(normal, selected, disabled, callback)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, const Callback& callback) {
    return create(normal, selected, nullptr, callback);
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback) {
    if (!initWithCallback(callback)) return false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    // A null normal image is skipped here, since setNormalImage would log a warning for it;
    // MenuItemImage::init relies on this.
    if (normal) setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// Images sit at the item's origin; the normal one sets the item's size.
void MenuItemSprite::replaceImage(Node*& slot, Node* image, int z) {
    // Must come before the parent test: an image already in its slot has this item as parent and
    // would be refused with a warning.
    if (image == slot) return;
    if (image && image->getParent()) {
        logWarning("MenuItemSprite: image node already has a parent; not used");
        return;
    }
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        image->setAnchorPoint(Vec2(0, 0));
        image->setPosition(Vec2(0, 0));
        addChild(image, z);
    }
}

void MenuItemSprite::setNormalImage(Node* image) {
    if (!image) {
        logWarning("MenuItemSprite: the normal image cannot be removed");
        return;
    }
    replaceImage(_normal, image, 0);
    // The slot holds the image only if replaceImage accepted it. After a refusal the old image and
    // the old size both stay.
    if (_normal == image) setContentSize(image->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(_selectedImage, image, 0);
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(_disabled, image, 0);
    updateImagesVisibility();
}

void MenuItemSprite::selected() {
    // The base call comes first because updateImagesVisibility reads the flag it sets.
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility() {
    // Being disabled outranks being pressed, and the normal image is the fallback. A pressed item
    // without a selected image therefore keeps showing the normal one.
    Node* shown = _normal;
    if (!_enabled && _disabled)
        shown = _disabled;
    else if (_enabled && _selected && _selectedImage)
        shown = _selectedImage;
    for (Node* n : {_normal, _selectedImage, _disabled})
        if (n) n->setVisible(n == shown);
}

}  // namespace pb
