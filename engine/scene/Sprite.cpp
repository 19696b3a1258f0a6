#include "engine/scene/Sprite.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/QuadUtil.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace pb {

// --- SpriteFrame -----------------------------------------------------------

SpriteFrame* SpriteFrame::create(const std::string& file) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) return nullptr;
    return createWithTexture(t, Rect(Vec2::ZERO, t->getContentSize()));
}

SpriteFrame* SpriteFrame::create(const std::string& file, const Rect& r) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    return t ? createWithTexture(t, r) : nullptr;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* tex, const Rect& r) {
    SpriteFrame* f = new (std::nothrow) SpriteFrame();
    if (f && f->initWithTexture(tex, r)) {
        f->autorelease();
        return f;
    }
    delete f;
    return nullptr;
}

SpriteFrame::~SpriteFrame() = default;

bool SpriteFrame::initWithTexture(Texture2D* tex, const Rect& r) {
    if (!tex) return false;
    _texture.reset(tex);
    _rect = r;
    return true;
}

// --- Sprite ----------------------------------------------------------------

Sprite* Sprite::create() { return createObject<Sprite>(); }

Sprite* Sprite::create(const std::string& file) {
    Sprite* s = new (std::nothrow) Sprite();
    if (s && s->initWithFile(file)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Sprite* Sprite::create(const std::string& file, const Rect& r) {
    Sprite* s = new (std::nothrow) Sprite();
    if (s && s->initWithFile(file, r)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Sprite* Sprite::createWithTexture(Texture2D* tex) {
    Sprite* s = new (std::nothrow) Sprite();
    if (s && s->initWithTexture(tex)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Sprite* Sprite::createWithTexture(Texture2D* tex, const Rect& r) {
    Sprite* s = new (std::nothrow) Sprite();
    if (s && s->initWithTexture(tex, r)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* f) {
    if (!f) return create();
    return createWithTexture(f->getTexture(), f->getRect());
}

Sprite::~Sprite() = default;

bool Sprite::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgram(GLProgram::getStandard()));
    return true;
}

bool Sprite::initWithFile(const std::string& file) {
    if (!init()) return false;
    // A missing image leaves an empty sprite: callers position and scale it
    // like any other, and nothing shows.
    if (Texture2D* t = TextureCache::getInstance()->addImage(file)) setTexture(t);
    else logWarning("Sprite: no image '%s'; the sprite stays empty", file.c_str());
    return true;
}

bool Sprite::initWithFile(const std::string& file, const Rect& r) {
    if (!initWithFile(file)) return false;
    if (_texture) setTextureRect(r);
    return true;
}

bool Sprite::initWithTexture(Texture2D* tex) {
    if (!init()) return false;
    setTexture(tex);
    return true;
}

bool Sprite::initWithTexture(Texture2D* tex, const Rect& r) {
    if (!init()) return false;
    setTexture(tex);
    if (tex) setTextureRect(r);
    return true;
}

void Sprite::setTexture(const std::string& file) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) {
        logWarning("Sprite: no image '%s'; texture unchanged", file.c_str());
        return;
    }
    setTexture(t);
}

void Sprite::setTexture(Texture2D* tex) {
    if (tex != _texture.get()) _texture.reset(tex);
    updateBlendForTexture();
    setTextureRect(tex ? Rect(Vec2::ZERO, tex->getContentSize()) : Rect::ZERO);
}

void Sprite::updateBlendForTexture() {
    if (_blend == BlendFunc::ALPHA_PREMULTIPLIED || _blend == BlendFunc::ALPHA_NON_PREMULTIPLIED)
        _blend = (!_texture || _texture->hasPremultipliedAlpha()) ? BlendFunc::ALPHA_PREMULTIPLIED
                                                                   : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

void Sprite::setTextureRect(const Rect& r) {
    _rect = r;
    setContentSize(r.size);
}

void Sprite::setSpriteFrame(SpriteFrame* f) {
    if (!f) return;
    if (f->getTexture() != _texture.get()) {
        _texture.reset(f->getTexture());
        updateBlendForTexture();
    }
    setTextureRect(f->getRect());
}

SpriteFrame* Sprite::getSpriteFrame() const {
    return _texture ? SpriteFrame::createWithTexture(_texture.get(), _rect) : nullptr;
}

bool Sprite::isFrameDisplayed(SpriteFrame* f) const {
    return f && f->getTexture() == _texture.get() && f->getRect() == _rect;
}

void Sprite::setGLProgram(GLProgram* p) { setGLProgramState(GLProgramState::getOrCreateWithGLProgram(p)); }

void Sprite::draw(Renderer* renderer, const AffineTransform& t, uint32_t) {
    if (!_texture || !renderer || _contentSize.width <= 0 || _contentSize.height <= 0) return;
    // The rectangle in the picture's pixels (top-left origin) spans the content.
    Rect part = _rect;
    float x0 = 0, x1 = _contentSize.width, y0 = 0, y1 = _contentSize.height;
    if (_texture->isTrimmed() && _rect.size.width > 0 && _rect.size.height > 0) {
        // Only the stored part of a cut-out picture is drawn: the rest is
        // transparent, and covering it would cost fill for nothing.
        const Rect& s = _texture->getStoredRect();
        float l = std::max(_rect.getMinX(), s.getMinX()), r = std::min(_rect.getMaxX(), s.getMaxX());
        float top = std::max(_rect.getMinY(), s.getMinY()), bottom = std::min(_rect.getMaxY(), s.getMaxY());
        if (l >= r || top >= bottom) return;
        const float kx = _contentSize.width / _rect.size.width, ky = _contentSize.height / _rect.size.height;
        x0 = (l - _rect.getMinX()) * kx;
        x1 = (r - _rect.getMinX()) * kx;
        y1 = _contentSize.height - (top - _rect.getMinY()) * ky;
        y0 = _contentSize.height - (bottom - _rect.getMinY()) * ky;
        part = Rect(l, top, r - l, bottom - top);
        // A flip mirrors the drawn part inside the content.
        if (_flipX) {
            float a = _contentSize.width - x1, b = _contentSize.width - x0;
            x0 = a;
            x1 = b;
        }
        if (_flipY) {
            float a = _contentSize.height - y1, b = _contentSize.height - y0;
            y0 = a;
            y1 = b;
        }
    }
    float l = _texture->texU(part.getMinX()), r = _texture->texU(part.getMaxX());
    float top = _texture->texV(part.getMinY()), bottom = _texture->texV(part.getMaxY());
    if (_flipX) std::swap(l, r);
    if (_flipY) std::swap(top, bottom);
    Quad q;
    setQuadGeometry(q, t, x0, y0, x1, y1);
    setQuadTexCoords(q, l, r, top, bottom);
    setQuadColor(q, vertexColor(_displayedColor, _displayedOpacity, _texture->hasPremultipliedAlpha()));
    // An opaque picture drawn whole and at full opacity covers what is behind it.
    BlendFunc blend = _blend;
    if (blend == BlendFunc::ALPHA_PREMULTIPLIED && _displayedOpacity == 255 && _texture->isOpaque() &&
        _programState && _programState->getGLProgram() == GLProgram::getStandard())
        blend = BlendFunc::DISABLE;
    renderer->addQuads(&q, 1, _texture.get(), _programState, blend, _globalZOrder);
}

}  // namespace pb
