// The director's draw step: the running scene (a transition draws both of its
// scenes from its own visit) in design space, stretched over the viewport;
// captures read that; then the overlay goes on top for the screen only.
#include <limits>

#include "engine/renderer/Capture.h"
#include "engine/renderer/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace pb {

void Director::drawScene() {
    if (!_view || !_view->hasGL()) {
        // Nothing to draw; a capture asked for still gets its (failed) answer.
        if (detail::hasPendingCaptures()) {
            detail::performCaptures(_view.get(), nullptr, CaptureOf::Game);
            detail::performCaptures(_view.get(), nullptr, CaptureOf::Screen);
            detail::reportCaptures();
        }
        return;
    }
    if (!_renderer) _renderer = Renderer::shared();
    Renderer* r = _renderer;
    r->resetStats();
    const Size frame = _view->getFrameSize();
    r->beginFrame(_view->getBufferAge(), static_cast<int>(frame.width), static_cast<int>(frame.height));
    Renderer::TargetState main;
    main.fbo = 0;
    main.viewport = _view->getViewportRect();
    main.size = _view->getDesignResolutionSize();
    r->setTarget(main);
    r->setColorMask(true, true, true, true);
    r->clear(0, 0, 0, 1);
    if (_running) _running->visit(r, AffineTransform::identity(), 0);
    // Unless a capture is to see the game without it, the overlay joins the
    // game's queue, after everything in it: then what the game would draw
    // under its opaque parts is left out (Occlusion.h).
    const bool overlayWithGame = _overlay && !detail::hasPendingCaptures(CaptureOf::Game);
    if (overlayWithGame) {
        r->pushGroup(std::numeric_limits<float>::infinity(), nullptr, nullptr);
        _overlay->visit(r, AffineTransform::identity(), 0);
        r->popGroup();
    }
    r->render();
    detail::performCaptures(_view.get(), r, CaptureOf::Game);
    if (_overlay && !overlayWithGame) {
        _overlay->visit(r, AffineTransform::identity(), 0);
        r->render();
    }
    detail::performCaptures(_view.get(), r, CaptureOf::Screen);
    r->endFrame();
    _view->swapBuffers();
    detail::reportCaptures();
}

}  // namespace pb
