/*
 * Maps design space onto the frame. Both setters end in updateScale(), which derives the scales
 * and the centred viewport that the two conversions read, so these stay in step with the sizes.
 */
#include "engine/renderer/GLView.h"

#include <algorithm>

#include "engine/renderer/GLProgram.h"
#include "engine/renderer/TextureCache.h"

namespace pb {

static GLContextAttrs g_attrs;
void GLView::setGLContextAttrs(const GLContextAttrs& a) { g_attrs = a; }
GLContextAttrs GLView::getGLContextAttrs() { return g_attrs; }

namespace {
class NullGLView : public GLView {
public:
    bool init(const Size& s) { setViewName("null"); setFrameSize(s); return true; }
};
}  // namespace

GLView* GLView::createNull(const Size& frameSize) { return createObject<NullGLView>(frameSize); }

void GLView::dropContextObjects() {
    TextureCache::getInstance()->removeAllTextures();
    GLProgramState::clearSharedStates();
}

void GLView::setFrameSize(const Size& s) {
    _frameSize = s;
    updateScale();
}

void GLView::setDesignResolutionSize(float w, float h, ResolutionPolicy policy) {
    // Refused because updateScale() divides by both sides.
    if (w <= 0 || h <= 0) return;
    _designSize = Size(w, h);
    _policy = policy;
    updateScale();
}

// For a 960x640 design in a 1920x1080 frame the ratios are 2 and 1.6875. SHOW_ALL takes 1.6875, a
// 1620x1080 viewport at x 150; NO_BORDER takes 2, a 1920x1280 one at y -100, cut at top and
// bottom.
void GLView::updateScale() {
    float sx = _frameSize.width / _designSize.width;
    float sy = _frameSize.height / _designSize.height;
    switch (_policy) {
        case ResolutionPolicy::EXACT_FIT: break;
        case ResolutionPolicy::NO_BORDER: sx = sy = std::max(sx, sy); break;
        case ResolutionPolicy::SHOW_ALL: sx = sy = std::min(sx, sy); break;
    }
    _scaleX = sx;
    _scaleY = sy;
    float vw = _designSize.width * sx, vh = _designSize.height * sy;
    _viewport = Rect((_frameSize.width - vw) / 2, (_frameSize.height - vh) / 2, vw, vh);
}

Vec2 GLView::convertToDesign(const Vec2& w) const {
    float x = (w.x - _viewport.origin.x) / _scaleX;
    // Window y runs down and design y up, so it is flipped within the frame before the viewport
    // offset comes off.
    float y = (_frameSize.height - w.y - _viewport.origin.y) / _scaleY;
    return {x, y};
}

Vec2 GLView::convertToWindow(const Vec2& d) const {
    float x = d.x * _scaleX + _viewport.origin.x;
    float y = _frameSize.height - (d.y * _scaleY + _viewport.origin.y);
    return {x, y};
}

}  // namespace pb
