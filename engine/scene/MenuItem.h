#pragma once
// Tappable menu entries. A Menu routes touches to them: an item is pressed
// (selected) when a touch begins on it and activated when the touch ends on
// it; a disabled item ignores touches and never calls its callback.
#include <functional>
#include <string>

#include "engine/scene/Node.h"

namespace pb {

class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref*)>;

    static MenuItem* create();
    static MenuItem* create(const Callback& callback);
    bool init() override { return initWithCallback(nullptr); }
    bool initWithCallback(const Callback& callback);

    // Runs the callback (with this item) when the item is enabled.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return _selected; }

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    void setCallback(const Callback& callback) { _callback = callback; }

    // Hit area in the parent's space.
    Rect rect() const { return getBoundingBox(); }

protected:
    Callback _callback;
    bool _enabled = true;
    bool _selected = false;
};

// An item drawn by up to three image nodes (normally sprites): normal,
// selected (shown while pressed) and disabled. A missing selected or disabled
// image falls back to the normal one. The item takes the normal image's size.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr,
                                  const Callback& callback = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, const Callback& callback);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback);

    // Swap an image at run time; the old node is removed, null clears a slot
    // (not the normal one).
    virtual void setNormalImage(Node* image);
    virtual void setSelectedImage(Node* image);
    virtual void setDisabledImage(Node* image);
    Node* getNormalImage() const { return _normal; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabled; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    void replaceImage(Node*& slot, Node* image, int z);
    void updateImagesVisibility();

    Node* _normal = nullptr;
    Node* _selectedImage = nullptr;
    Node* _disabled = nullptr;
};

// A sprite item made from image files. A normal image that cannot be loaded
// gives an empty item (logged); a missing selected or disabled file leaves
// that slot empty.
class MenuItemImage : public MenuItemSprite {
public:
    static MenuItemImage* create();
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const Callback& callback = nullptr);
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const std::string& disabledImage, const Callback& callback = nullptr);
    bool init() override;
    bool initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                             const std::string& disabledImage, const Callback& callback);

    using MenuItemSprite::setDisabledImage;
    using MenuItemSprite::setNormalImage;
    using MenuItemSprite::setSelectedImage;
    // Convenience: load the image file into a sprite and swap it in. A file
    // that cannot be loaded leaves the current image and logs a line.
    void setNormalImage(const std::string& file);
    void setSelectedImage(const std::string& file);
    void setDisabledImage(const std::string& file);
};

}  // namespace pb
