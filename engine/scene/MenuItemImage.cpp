// File-based image items (the sprite loading half of MenuItem.h).
#include "engine/base/Log.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"

namespace pb {

// Null when the file gives no texture.
static Sprite* loadImage(const std::string& file) {
    if (file.empty()) return nullptr;
    Sprite* s = Sprite::create(file);
    if (!s || !s->getTexture()) {
        logWarning("MenuItemImage: cannot load image '%s'", file.c_str());
        return nullptr;
    }
    return s;
}

MenuItemImage* MenuItemImage::create() { return createObject<MenuItemImage>(); }

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const Callback& callback) {
    return create(normalImage, selectedImage, "", callback);
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const std::string& disabledImage, const Callback& callback) {
    auto* item = new (std::nothrow) MenuItemImage();
    if (item && item->initWithNormalImage(normalImage, selectedImage, disabledImage, callback)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool MenuItemImage::init() { return initWithNormalSprite(nullptr, nullptr, nullptr, nullptr); }

bool MenuItemImage::initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                                        const std::string& disabledImage, const Callback& callback) {
    // A missing normal image leaves an empty item (nothing to see or hit)
    // rather than no item: callers take creation from their own assets for
    // granted.
    Sprite* normal = loadImage(normalImage);
    if (!normal) normal = Sprite::create();
    if (!normal) return false;
    return initWithNormalSprite(normal, loadImage(selectedImage), loadImage(disabledImage), callback);
}

void MenuItemImage::setNormalImage(const std::string& file) {
    if (Sprite* s = loadImage(file)) setNormalImage(static_cast<Node*>(s));
}

void MenuItemImage::setSelectedImage(const std::string& file) {
    if (Sprite* s = loadImage(file)) setSelectedImage(static_cast<Node*>(s));
}

void MenuItemImage::setDisabledImage(const std::string& file) {
    if (Sprite* s = loadImage(file)) setDisabledImage(static_cast<Node*>(s));
}

}  // namespace pb
