/*
 * Renders queued commands into a texture through a framebuffer object and shows that texture as a
 * node. The begin and end calls only queue a renderer group; its before and after functions switch
 * the target when the renderer executes, so no drawing happens at the call itself. The framebuffer
 * belongs to one GL context generation, and each use goes through ensureFramebuffer, which builds
 * it again after a context change. Reading pixels back executes the queue first.
 */
#include "engine/renderer/RenderTexture.h"

#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"

namespace pb {

// The format argument is ignored. A width or height of zero or less gives null.
RenderTexture* RenderTexture::create(int w, int h, PixelFormat) {
    RenderTexture* rt = new (std::nothrow) RenderTexture();
    if (rt && rt->initWithSize(w, h)) {
        rt->autorelease();
        return rt;
    }
    delete rt;
    return nullptr;
}

RenderTexture::~RenderTexture() {
    // A name from an older context generation may now belong to another framebuffer, so it is not
    // deleted.
    if (_fbo && _gen == gl::contextGeneration() && gl::hasContext()) glDeleteFramebuffers(1, &_fbo);
}

bool RenderTexture::initWithSize(int w, int h) {
    if (w <= 0 || h <= 0) return false;
    _w = w;
    _h = h;
    _texture = RefPtr<Texture2D>::adopt(new Texture2D());
    // Sizes are checked above; a failed upload leaves name 0, which
    // ensureFramebuffer replaces.
    (void)_texture->initEmpty(w, h);
    setContentSize(Size(static_cast<float>(w), static_cast<float>(h)));
    _sprite.reset(Sprite::createWithTexture(_texture.get()));
    // The texture's row 0 is the target's bottom row.
    _sprite->setFlippedY(true);
    _sprite->setAnchorPoint(Vec2::ZERO);
    // The result is ignored because there may be no context yet; the queued pass and readPixels
    // try again.
    ensureFramebuffer();
    return true;
}

bool RenderTexture::ensureFramebuffer() {
    if (!gl::hasContext()) return false;
    if (_fbo && _gen == gl::contextGeneration()) return true;
    if (_texture->getName() == 0) {
        // Made before a context existed (or in an old one): new storage.
        auto t = RefPtr<Texture2D>::adopt(new Texture2D());
        // A failed upload leaves name 0: the framebuffer check below reports it.
        (void)t->initEmpty(_w, _h);
        _sprite->setTexture(t.get());
        _texture = std::move(t);
        _sprite->setFlippedY(true);
    }
    // This can run in the middle of a pass, so the binding is put back to match the target the
    // renderer believes is bound.
    GLint prev = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev);
    glGenFramebuffers(1, &_fbo);
    _gen = gl::contextGeneration();
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture->getName(), 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(prev));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        logWarning("RenderTexture: framebuffer incomplete (0x%x)", status);
        glDeleteFramebuffers(1, &_fbo);
        // Zero makes the next call try again instead of taking the failed framebuffer as ready.
        _fbo = 0;
        return false;
    }
    return true;
}

Renderer* RenderTexture::renderer() const {
    Director* d = Director::getInstance();
    if (!d->getRenderer()) d->setRenderer(Renderer::shared());
    return d->getRenderer();
}

void RenderTexture::beginImpl(bool clear, float r, float g, float b, float a) {
    if (_open) {
        logWarning("RenderTexture: begin() while already begun");
        return;
    }
    _open = true;
    Renderer* rd = renderer();
    rd->pushGroup(
        _globalZOrder,
        [this, rd, clear, r, g, b, a] {
            // Read when the pass runs, since the target at queueing time may differ, and before
            // the early return, so the after function has a target to restore. One slot is enough
            // because _open refuses nested passes of the same object.
            _saved = rd->getTarget();
            if (!ensureFramebuffer()) return;
            Renderer::TargetState t;
            t.fbo = static_cast<GLint>(_fbo);
            t.viewport = Rect(0, 0, static_cast<float>(_w), static_cast<float>(_h));
            t.size = Size(static_cast<float>(_w), static_cast<float>(_h));
            rd->setTarget(t);
            _texture->markContentChanged();  // sprites showing it are drawn again
            // With a non-zero fbo as target, Renderer::clear acts at once rather than waiting for
            // the frame's first pass, so setTarget must come first.
            if (clear) rd->clear(r, g, b, a);
        },
        [this, rd, self = RefPtr<RenderTexture>(this)]() mutable {
            rd->setTarget(_saved);
            self = nullptr;  // held until the pass has run; may be the last reference
        });
}

void RenderTexture::begin() { beginImpl(false, 0, 0, 0, 0); }
void RenderTexture::beginWithClear(float r, float g, float b, float a) { beginImpl(true, r, g, b, a); }

void RenderTexture::end() {
    if (!_open) {
        logWarning("RenderTexture: end() without begin()");
        return;
    }
    _open = false;
    // This closes the innermost open group, so begin and end pairs of different targets must nest.
    renderer()->popGroup();
}

void RenderTexture::clear(float r, float g, float b, float a) {
    beginWithClear(r, g, b, a);
    end();
}

std::vector<uint8_t> RenderTexture::readPixels(int x, int y, int w, int h) {
    Renderer* rd = renderer();
    // Returns at once when called from a command being executed; the read then sees only what has
    // been drawn so far.
    rd->render();
    std::vector<uint8_t> out(w > 0 && h > 0 ? static_cast<size_t>(w) * h * 4 : 0, 0);
    if (out.empty() || !ensureFramebuffer()) return out;
    Renderer::TargetState saved = rd->getTarget();
    Renderer::TargetState t;
    t.fbo = static_cast<GLint>(_fbo);
    t.viewport = Rect(0, 0, static_cast<float>(_w), static_cast<float>(_h));
    t.size = Size(static_cast<float>(_w), static_cast<float>(_h));
    rd->setTarget(t);
    // Pixels outside the target stay zero: on a 100 wide target, x = 90 and w = 20 fill the first
    // 10 columns of each row.
    rd->readPixels(x, y, w, h, out.data());
    rd->setTarget(saved);
    return out;
}

void RenderTexture::visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t flags) {
    if (!_visible) return;
    AffineTransform world = getNodeToParentAffineTransform().concat(parentTransform);
    _sprite->setColor(_displayedColor);
    _sprite->setOpacity(_displayedOpacity);
    _sprite->setGlobalZOrder(_globalZOrder);
    // Queued before Node::visit, so with the renderer's stable sort, whatever that queues at the
    // same z lands on top.
    _sprite->visit(renderer, world, flags);
    Node::visit(renderer, parentTransform, flags);
}

}  // namespace pb
