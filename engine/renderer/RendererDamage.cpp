// The renderer's partial redraw (Damage.h): which passes of a frame are
// compared, and the checking copy tests draw every frame into.
#include <cstring>
#include <vector>

#include "engine/base/Log.h"
#include "engine/renderer/Damage.h"
#include "engine/renderer/Renderer.h"

namespace pb {

void Renderer::beginFrame(int bufferAge, int frameWidth, int frameHeight) {
    _damage->beginFrame(bufferAge, frameWidth, frameHeight, _partial && gl::hasContext(), kFramesKept);
    _clearPending = false;
}

void Renderer::endFrame() {
    if (!_damage->inFrame()) return;
    if (_clearPending && gl::hasContext()) {
        // Nothing was drawn: the frame is its clear.
        _clearPending = false;
        doClear(true);
        _damage->forget();
    }
    _damage->endFrame();
}

void Renderer::setPartialRedraw(bool on) {
    if (on != _partial) _damage->forget();
    _partial = on;
}

void Renderer::forgetFrames() { _damage->forget(); }

void Renderer::setCheckPartialRedraw(bool on) { _check = on; }

const std::vector<char>* Renderer::movingOps(Frame& f) {
    DamageTracker& d = *_damage;
    // Only while frames are compared: a frame drawn whole gains nothing from
    // keeping its cut stable.
    if (!d.inFrame() || d.firstDone() || _target.fbo != 0 || !d.tracking()) return nullptr;
    DamageList& queued = d.queuedList();
    describe(f, queued, d.frame());
    if (queued.isOpaque()) return nullptr;
    const std::vector<char>* changed = d.queuedChanges();
    if (!changed) return nullptr;
    changedOps(f, *changed, d.changedOps());
    return &d.changedOps();
}

const DamageRegion* Renderer::trackPass(Frame& f) {
    DamageTracker& d = *_damage;
    if (!d.inFrame()) {
        // Drawn into the frame buffer between frames: what it holds is no
        // longer the frame that was compared.
        if (_target.fbo == 0 && drawsOnTarget(f)) d.forget();
        return nullptr;
    }
    if (_target.fbo != 0) return nullptr;  // a render target: the frame buffer is untouched
    if (!d.firstDone()) {
        DamageTracker::PassState s;
        s.viewport = _target.viewport;
        s.size = _target.size;
        std::memcpy(s.clear, _clearColor, sizeof s.clear);
        std::memcpy(s.mask, _mask, sizeof s.mask);
        s.hideCovered = _hideCovered;
        s.context = gl::contextGeneration();
        if (d.tracking()) describe(f, d.list(), d.frame());
        const DamageRegion& r = d.firstPass(s);
        _drawnWhole = r.isWhole();
        _damagePixels += static_cast<double>(r.area(d.frame()));
        return r.isWhole() ? nullptr : &r;
    }
    // Drawn whole over the first pass; the next frame redraws the first
    // pass where this one drew.
    if (d.tracking()) {
        describe(f, d.laterList(), d.frame());
        d.laterPass();
    }
    return nullptr;
}

// --- the check ---------------------------------------------------------------

void Renderer::checkPass(Frame& f) {
    const PixelRect& frame = _damage->frame();
    const int w = frame.x1, h = frame.y1;
    if (w <= 0 || h <= 0) return;
    auto read = [&](std::vector<uint8_t>& into) {
        into.resize(static_cast<size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, into.data());
    };
    std::vector<uint8_t> drawn, whole;
    read(drawn);
    // The same pass again, whole, over the same frame buffer (the statistics
    // count it once); the frame goes on from this one.
    const unsigned drawCalls = _drawCalls, quads = _quadsDrawn, untinted = _untintedDraws;
    const bool count = _countFill;
    _countFill = false;
    doClear(true);
    execute(f, nullptr);
    _countFill = count;
    _drawCalls = drawCalls;
    _quadsDrawn = quads;
    _untintedDraws = untinted;
    read(whole);
    ++_checkedFrames;
    if (drawn == whole) return;
    size_t at = 0, differ = 0;
    for (size_t i = 0; i < drawn.size(); i += 4)
        if (std::memcmp(&drawn[i], &whole[i], 4) != 0) {
            if (!differ) at = i;
            ++differ;
        }
    ++_checkMismatches;
    const size_t p = at / 4;
    logError("Renderer: the partial redraw differs from a whole redraw in %zu pixels, first at (%zu, %zu): "
             "%d,%d,%d,%d drawn, %d,%d,%d,%d whole",
             differ, p % static_cast<size_t>(w), p / static_cast<size_t>(w), drawn[at], drawn[at + 1], drawn[at + 2],
             drawn[at + 3], whole[at], whole[at + 1], whole[at + 2], whole[at + 3]);
}

}  // namespace pb
