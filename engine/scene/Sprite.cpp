#include "engine/scene/Sprite.h"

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

SpriteFrame::~SpriteFrame() { PB_SAFE_RELEASE(_texture); }

bool SpriteFrame::initWithTexture(Texture2D* tex, const Rect& r) {
    if (!tex) return false;
    tex->retain();
    _texture = tex;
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

Sprite::~Sprite() { PB_SAFE_RELEASE(_texture); }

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
    if (tex != _texture) {
        PB_SAFE_RETAIN(tex);
        PB_SAFE_RELEASE(_texture);
        _texture = tex;
    }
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
    if (f->getTexture() != _texture) {
        f->getTexture()->retain();
        PB_SAFE_RELEASE(_texture);
        _texture = f->getTexture();
        updateBlendForTexture();
    }
    setTextureRect(f->getRect());
}

SpriteFrame* Sprite::getSpriteFrame() const {
    return _texture ? SpriteFrame::createWithTexture(_texture, _rect) : nullptr;
}

bool Sprite::isFrameDisplayed(SpriteFrame* f) const {
    return f && f->getTexture() == _texture && f->getRect() == _rect;
}

void Sprite::setGLProgram(GLProgram* p) { setGLProgramState(GLProgramState::getOrCreateWithGLProgram(p)); }

void Sprite::draw(Renderer* renderer, const AffineTransform& t, uint32_t) {
    if (!_texture || !renderer || _contentSize.width <= 0 || _contentSize.height <= 0) return;
    float tw = static_cast<float>(_texture->getPixelsWide()), th = static_cast<float>(_texture->getPixelsHigh());
    float l = _rect.origin.x / tw, r = (_rect.origin.x + _rect.size.width) / tw;
    float top = _rect.origin.y / th, bottom = (_rect.origin.y + _rect.size.height) / th;
    if (_flipX) std::swap(l, r);
    if (_flipY) std::swap(top, bottom);
    Quad q;
    setQuadGeometry(q, t, 0, 0, _contentSize.width, _contentSize.height);
    setQuadTexCoords(q, l, r, top, bottom);
    setQuadColor(q, vertexColor(_displayedColor, _displayedOpacity, _texture->hasPremultipliedAlpha()));
    renderer->addQuads(&q, 1, _texture, _programState, _blend, _globalZOrder);
}

}  // namespace pb
