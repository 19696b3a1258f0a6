/*
 * Answers hit tests by drawing sprites into an off-screen target and reading the pixels back. Both
 * tests follow one order: begin the target, queue the drawing, queue the read through the shared
 * reader node, end the target, then render at once so that the buffer is filled before it is
 * examined. Sprites are moved to world positions for the drawing and put back afterwards. The
 * singleton's one target and one buffer serve every test, so a result must be used before the next
 * test starts. Without a target the answers come from boxes.
 */
#include "game/toolkit/PixelCollision.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLView.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"

PixelCollision* PixelCollision::s_instance = nullptr;

namespace {
pb::Renderer* renderer() {
    auto* r = pb::Director::getInstance()->getRenderer();
    return r ? r : pb::Renderer::shared();
}
bool viewHasGL() {
    auto* view = pb::Director::getInstance()->getOpenGLView();
    return view && view->hasGL();
}
}  // namespace

// --- reader node ---------------------------------------------------------------

PixelCollision::PixelReaderNode* PixelCollision::PixelReaderNode::create(const pb::Vec2& origin) {
    return pb::createObject<PixelReaderNode>(origin);
}

// The size starts at zero so that setReadSize allocates the first 4 bytes, one RGBA pixel.
// Creation fails if that allocation does.
bool PixelCollision::PixelReaderNode::init(const pb::Vec2& origin) {
    readOrigin = origin;
    readSize = pb::Size(0, 0);
    setReadSize(pb::Size(1, 1));
    return pixelBuffer != nullptr;
}

PixelCollision::PixelReaderNode::~PixelReaderNode() { std::free(pixelBuffer); }

// Fractions are cut off and negative sides count as 0: 2.9 by 3 needs 2 * 4 * 3 = 24 bytes.
// Growing frees the old buffer with its contents, so a pointer from getPixelBuffer must be fetched
// again after this call. If the allocation fails, the buffer is null and its size 0.
void PixelCollision::PixelReaderNode::setReadSize(const pb::Size& s) {
    size_t w = s.width > 0 ? static_cast<size_t>(s.width) : 0;
    size_t h = s.height > 0 ? static_cast<size_t>(s.height) : 0;
    size_t need = w * 4 * h;
    if (need > bufferBytes) {
        std::free(pixelBuffer);
        pixelBuffer = static_cast<uint8_t*>(std::calloc(need, 1));
        bufferBytes = pixelBuffer ? need : 0;
    }
    readSize = s;
}

void PixelCollision::PixelReaderNode::visit(pb::Renderer* r, const pb::AffineTransform&, uint32_t) {
    // The read runs later, when the renderer reaches the command. The weak pointer turns it into a
    // no-op if the node has been destroyed by then.
    pb::WeakPtr<PixelReaderNode> self(this);
    r->addCustom(getGlobalZOrder(), [self] {
        if (auto* me = self.get()) me->readNow();
    });
}

void PixelCollision::PixelReaderNode::readNow() {
    int w = static_cast<int>(readSize.width), h = static_cast<int>(readSize.height);
    // Size and buffer can change between queueing and running, so the area is checked against the
    // real buffer size here, just before the write.
    if (w <= 0 || h <= 0 || !pixelBuffer || static_cast<size_t>(w) * 4 * h > bufferBytes) return;
    renderer()->readPixels(static_cast<int>(readOrigin.x), static_cast<int>(readOrigin.y), w, h, pixelBuffer);
}

// --- singleton -----------------------------------------------------------------

PixelCollision* PixelCollision::getInstance() {
    if (!s_instance) s_instance = new PixelCollision();
    return s_instance;
}

void PixelCollision::destroyInstance() {
    // Pointers handed out earlier become invalid; the next getInstance builds a new object.
    delete s_instance;
    s_instance = nullptr;
}

PixelCollision::PixelCollision() {
    reader.reset(PixelReaderNode::create(pb::Vec2(0, 0)));
    if (!viewHasGL()) {
        pb::log("PixelCollision: no GL context, hit tests use bounding boxes");
        return;
    }
    solidProgram.reset(
        pb::GLProgram::createWithFilenames("shader/SolidColorShader.vsh", "shader/SolidColorShader.fsh"));
    if (solidProgram) {
        // OpenGL applies attribute bindings at link time, so these calls have to come before link.
        solidProgram->bindAttribLocation("a_position", pb::GLProgram::kAttribPosition);
        solidProgram->bindAttribLocation("a_color", pb::GLProgram::kAttribColor);
        solidProgram->bindAttribLocation("a_texCoord", pb::GLProgram::kAttribTexCoord);
        solidProgram->link();
    }
    pb::Size win = pb::Director::getInstance()->getWinSize();
    target.reset(pb::RenderTexture::create(static_cast<int>(win.width), static_cast<int>(win.height),
                                           pb::RenderTexture::PixelFormat::RGBA8888));
}

PixelCollision::~PixelCollision() = default;

// --- tests ------------------------------------------------------------------------

void PixelCollision::drawInto(pb::Sprite* sprite) {
    // The sprite is visited with an identity parent transform, so its own position must hold the
    // world position. This overwrites the position; callers save it before and restore it after
    // rendering.
    pb::Vec2 local = sprite->getPosition();
    pb::Vec2 world = sprite->getParent() ? sprite->getParent()->convertToWorldSpace(local) : local;
    sprite->setPosition(world);
    sprite->visit(renderer(), pb::AffineTransform::identity(), pb::kFlagTransformDirty);
}

bool PixelCollision::collidesWithPoint(pb::Sprite* sprite, const pb::Vec2& point) {
    if (!sprite) return false;
    if (!target) return sprite->getBoundingBox().containsPoint(point);
    auto* r = renderer();
    pb::Vec2 saved = sprite->getPosition();
    float z = sprite->getGlobalZOrder();

    target->beginWithClear(0, 0, 0, 0);
    // Blue and green are masked off because the result is taken from red alone: a pixel whose red
    // is 0 counts as a miss.
    r->addCustom(z, [r] { r->setColorMask(true, false, false, true); });
    drawInto(sprite);
    pb::Vec2 world = sprite->getParent() ? sprite->getParent()->convertToWorldSpace(point) : point;
    float csf = pb::Director::getInstance()->getContentScaleFactor();
    // Frame buffer reads are in pixels: with a content scale factor of 2, world point (100, 50)
    // reads pixel (200, 100).
    reader->setReadOrigin(world * csf);
    reader->setReadSize(pb::Size(1, 1));
    reader->setGlobalZOrder(z);
    // The buffer may still hold an earlier result, and a skipped read would leave it there.
    std::memset(reader->getPixelBuffer(), 0, 4);
    reader->visit(r, pb::AffineTransform::identity(), 0);
    r->addCustom(z, [r] { r->setColorMask(true, true, true, true); });
    target->end();
    r->render();

    r->setColorMask(true, true, true, true);
    sprite->setPosition(saved);
    return reader->getPixelBuffer()[0] != 0;
}

pb::Rect PixelCollision::getIntersection(const pb::Rect& r1, const pb::Rect& r2) {
    // Example on one axis: 0..100 and 60..160 give x = 60 and w = 40, or 120 and 80 at a scale
    // factor of 2. Disjoint rectangles give a negative width or height, so callers test for
    // overlap first.
    float x = std::max(r1.getMinX(), r2.getMinX());
    float y = std::max(r1.getMinY(), r2.getMinY());
    float w = std::min(r1.getMaxX(), r2.getMaxX()) - x;
    float h = std::min(r1.getMaxY(), r2.getMaxY()) - y;
    float csf = pb::Director::getInstance()->getContentScaleFactor();
    return pb::Rect(x * csf, y * csf, w * csf, h * csf);
}

bool PixelCollision::collidesWithSprite(pb::Sprite* a, pb::Sprite* b, bool pixelExact) {
    if (!a || !b) return false;
    auto worldRect = [](pb::Sprite* s) {
        const pb::Size& c = s->getContentSize();
        return s->getNodeToWorldAffineTransform().applyRect(pb::Rect(0, 0, c.width, c.height));
    };
    pb::Rect ra = worldRect(a), rb = worldRect(b);
    // Overlap of positive area only: boxes that just touch do not collide, nor
    // does a zero-sized box lying inside the other.
    bool overlap = std::min(ra.getMaxX(), rb.getMaxX()) - std::max(ra.getMinX(), rb.getMinX()) > 0 &&
                   std::min(ra.getMaxY(), rb.getMaxY()) - std::max(ra.getMinY(), rb.getMinY()) > 0;
    if (!overlap) return false;
    if (!pixelExact || !target || !solidProgram) return true;

    pb::Rect inter = getIntersection(ra, rb);
    int w = static_cast<int>(inter.size.width), h = static_cast<int>(inter.size.height);
    // An overlap thinner than one pixel truncates to 0 and counts as no collision.
    if (w <= 0 || h <= 0) return false;
    auto* r = renderer();
    pb::Vec2 savedA = a->getPosition(), savedB = b->getPosition();

    target->beginWithClear(0, 0, 0, 0);
    pb::Sprite* pair[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        // Sprite a is drawn in red and b in blue. Additive blending keeps the first colour under
        // the second, so a pixel covered by both ends up with both channels set.
        auto* state = pb::GLProgramState::create(solidProgram.get());
        state->setUniformInt("u_color_red", i == 0 ? 255 : 0);
        state->setUniformInt("u_color_blue", i == 0 ? 0 : 255);
        pair[i]->setGLProgramState(state);
        pair[i]->setBlendFunc(pb::BlendFunc::ADDITIVE);
        drawInto(pair[i]);
    }
    reader->setReadOrigin(inter.origin);
    reader->setReadSize(pb::Size(static_cast<float>(w), static_cast<float>(h)));
    // The larger z of the two makes the read run after both sprites have been drawn.
    reader->setGlobalZOrder(std::max(a->getGlobalZOrder(), b->getGlobalZOrder()));
    size_t bytes = static_cast<size_t>(w) * 4 * h;
    uint8_t* buf = reader->getPixelBuffer();
    if (!buf || bytes > reader->getBufferBytes()) {
        target->end();
        r->render();
        a->setPosition(savedA);
        b->setPosition(savedB);
        return false;
    }
    std::memset(buf, 0, bytes);
    reader->visit(r, pb::AffineTransform::identity(), 0);
    target->end();
    r->render();

    for (pb::Sprite* s : pair) {
        // Both sprites leave with the standard program and premultiplied blending, whatever they
        // carried before.
        s->setGLProgram(pb::GLProgram::getStandard());
        s->setBlendFunc(pb::BlendFunc::ALPHA_PREMULTIPLIED);
    }
    a->setPosition(savedA);
    b->setPosition(savedB);

    size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = buf + i * 4;
        // Bytes 0, 2 and 3 are red, blue and alpha. A pixel of (255, 0, 255, 51) is a hit; with
        // alpha 50 it is not.
        if (p[0] != 0 && p[2] != 0 && p[3] > 50) return true;
    }
    return false;
}
