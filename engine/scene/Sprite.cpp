#include "engine/scene/Sprite.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/Log.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/QuadUtil.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace pb {

namespace {
// Opaque cells covering this much of the target (its units squared) are
// worth a draw call of their own.
constexpr float kMinOpaqueArea = 128 * 128;
// Each piece beyond the first costs the rasteriser about what filling this
// much of the target (its units squared) does: blended meshes saving less are
// drawn as the one quad (bench_cell_mesh).
constexpr float kPieceArea = 300;
// A unit of a turned mesh's inner edges costs about what filling this much of
// the target does (bench_cell_mesh: the curtain pays at full size, not at
// half; the splash rays do not).
constexpr float kEdgeArea = 6;

// Scratch of the draws (main thread), kept at its size.
std::vector<Quad> g_blended, g_opaque;
std::vector<V2F_C4B_T2F> g_grid;

void submit(Renderer* renderer, Texture2D* tex, GLProgramState* state, const BlendFunc& blend, float z) {
    if (!g_opaque.empty()) renderer->addQuads(g_opaque.data(), g_opaque.size(), tex, state, BlendFunc::DISABLE, z);
    if (!g_blended.empty()) renderer->addQuads(g_blended.data(), g_blended.size(), tex, state, blend, z);
    g_opaque.clear();
    g_blended.clear();
}
}  // namespace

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
    const bool standard = !_programState || _programState->getGLProgram() == GLProgram::getStandard();
    const Color4B color = vertexColor(_displayedColor, _displayedOpacity, _texture->hasPremultipliedAlpha());
    // Faded out (layouts keep hidden shades and glows at opacity 0): nothing
    // would change, and covering the screen for it costs fill.
    if (standard && drawsNothing(color, _blend)) return;
    // An opaque part drawn at full opacity covers what is behind it: no blending.
    const bool unblendOpaque = standard && _blend == BlendFunc::ALPHA_PREMULTIPLIED && _displayedOpacity == 255;
    const float W = _contentSize.width, H = _contentSize.height;
    const bool hasRect = _rect.size.width > 0 && _rect.size.height > 0;

    // What to draw of the rectangle: the picture's non-empty cells, the stored
    // part of a cut-out picture, or else the rectangle as it is.
    static std::vector<PicturePart> one(1);
    bool splitOpaque = true;
    const std::vector<PicturePart>* parts = nullptr;
    const bool inPicture = hasRect && _rect.getMinX() >= 0 && _rect.getMinY() >= 0 &&
                           _rect.getMaxX() <= _texture->getPixelsWide() && _rect.getMaxY() <= _texture->getPixelsHigh();
    // Empty cells would add nothing under this blend and program.
    const bool cellsDrawable =
        inPicture && standard && _texture->hasPremultipliedAlpha() && blendKeepsTargetForZero(_blend);
    // Target units squared a picture pixel covers.
    const float kx = W / _rect.size.width, ky = H / _rect.size.height;
    const float onScreen = std::abs(t.a * t.d - t.b * t.c) * kx * ky;
    // Opaque cells go unblended, as a draw call of their own, only where they
    // hide enough of what is behind them.
    auto worthSplitting = [&](float opaqueArea) { return opaqueArea * onScreen >= kMinOpaqueArea; };
    // Whether pieces covering this much of the picture pay for themselves
    // against the one quad of its stored part.
    auto pays = [&](float area, size_t pieces) {
        const Rect& stored = _texture->getStoredRect();
        return (stored.size.width * stored.size.height - area) * onScreen >= kPieceArea * float(pieces > 0 ? pieces - 1 : 0);
    };
    // Merged cells meet in T-junctions: only an unturned (or quarter-turned)
    // sprite keeps each shared edge on one pixel line, so that no pixel falls
    // between them. A turned one draws the watertight mesh of the whole
    // picture, or else the picture whole.
    const bool axisAligned = (t.b == 0 && t.c == 0) || (t.a == 0 && t.d == 0);
    const auto& cells = _texture->getCellParts();
    // Opaque cells drawn apart, unblended, hide what is behind them (and
    // cost less a pixel): worth their pieces whatever the fill they save.
    // Blended, they count as saved too: the hidden-surface step lets them
    // hide what lies under them.
    if (!cells.empty() && cellsDrawable && axisAligned &&
        ((unblendOpaque && worthSplitting(_texture->getOpaqueCellArea())) ||
         pays(_texture->getCellPartsArea() - _texture->getOpaqueCellArea(), cells.size()))) {
        parts = &cells;
        splitOpaque = worthSplitting(_texture->getOpaqueCellArea());
    } else if (!axisAligned && cellsDrawable && _rect.equals(Rect(Vec2::ZERO, _texture->getContentSize())) &&
               !_texture->getTurnedCellMesh(false).empty()) {
        // Opaque cells apart only where they go unblended, and cover enough
        // for a draw call of their own; the smallest scale must keep the
        // overlap of their rectangles above any last-bit gap (a pixel's 1/64).
        const float fro = std::sqrt(t.a * t.a + t.b * t.b + t.c * t.c + t.d * t.d) * std::max(kx, ky);
        const bool apart = unblendOpaque && worthSplitting(_texture->getTurnedCellMesh(true).opaqueArea) &&
                           onScreen >= fro / 64 / kOpaqueOverlap;
        // Turned, a mesh's cost is in its edges: along each the rasteriser
        // shades blocks of pixels once for every piece they touch.
        const CellMesh& mesh = _texture->getTurnedCellMesh(apart);
        const Rect& stored = _texture->getStoredRect();
        const float saved = (stored.size.width * stored.size.height - mesh.area - mesh.opaqueArea) * onScreen;
        if (saved >= kEdgeArea * mesh.edges * std::sqrt(onScreen)) {
            drawTurnedCells(renderer, t, mesh, color);
            return;
        }
    }
    if (!parts && _texture->isTrimmed() && hasRect) {
        one[0] = PicturePart{_texture->getStoredRect(), false};
        parts = &one;
    }
    if (!parts) {
        Quad q;
        setQuadGeometry(q, t, 0, 0, W, H);
        float l = _texture->texU(_rect.getMinX()), r = _texture->texU(_rect.getMaxX());
        float top = _texture->texV(_rect.getMinY()), bottom = _texture->texV(_rect.getMaxY());
        if (_flipX) std::swap(l, r);
        if (_flipY) std::swap(top, bottom);
        setQuadTexCoords(q, l, r, top, bottom);
        setQuadColor(q, color);
        const bool opaque = unblendOpaque && _texture->isOpaque();
        renderer->addQuads(&q, 1, _texture.get(), _programState, opaque ? BlendFunc::DISABLE : _blend, _globalZOrder);
        return;
    }

    for (const PicturePart& p : *parts) {
        const float l = std::max(_rect.getMinX(), p.rect.getMinX()), r = std::min(_rect.getMaxX(), p.rect.getMaxX());
        const float top = std::max(_rect.getMinY(), p.rect.getMinY());
        const float bottom = std::min(_rect.getMaxY(), p.rect.getMaxY());
        if (l >= r || top >= bottom) continue;
        (p.opaque && unblendOpaque && splitOpaque ? g_opaque : g_blended).push_back(partQuad(t, l, r, top, bottom, color));
    }
    submit(renderer, _texture.get(), _programState, _blend, _globalZOrder);
}

Vec2 Sprite::toContent(float px, float py) const {
    // Picture pixels (top-left origin) to the content (bottom-left origin):
    // the rectangle's own edges exactly onto the content's, as the single
    // quad's corners; a flip mirrors.
    const float W = _contentSize.width, H = _contentSize.height;
    float x = px == _rect.getMinX() ? 0 : px == _rect.getMaxX() ? W : (px - _rect.getMinX()) * (W / _rect.size.width);
    float y = py == _rect.getMinY() ? H : py == _rect.getMaxY() ? 0 : H - (py - _rect.getMinY()) * (H / _rect.size.height);
    if (_flipX) x = W - x;
    if (_flipY) y = H - y;
    return Vec2(x, y);
}

Quad Sprite::partQuad(const AffineTransform& t, float l, float r, float top, float bottom, const Color4B& color) const {
    const Vec2 a = toContent(l, bottom), b = toContent(r, top);
    float u0 = _texture->texU(l), u1 = _texture->texU(r), v0 = _texture->texV(top), v1 = _texture->texV(bottom);
    if (_flipX) std::swap(u0, u1);
    if (_flipY) std::swap(v0, v1);
    Quad q;
    setQuadGeometry(q, t, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    setQuadTexCoords(q, u0, u1, v0, v1);
    setQuadColor(q, color);
    return q;
}

void Sprite::drawTurnedCells(Renderer* renderer, const AffineTransform& t, const CellMesh& mesh, const Color4B& color) {
    // Each grid point transformed once: the pieces meeting there share it to
    // the last bit, so no pixel falls between them.
    g_grid.resize(mesh.xs.size() * mesh.ys.size());
    for (uint32_t p : mesh.points) {
        const float px = mesh.xs[mesh.column(p)], py = mesh.ys[mesh.row(p)];
        const Vec2 c = toContent(px, py);
        V2F_C4B_T2F& v = g_grid[p];
        v.x = t.a * c.x + t.c * c.y + t.tx;
        v.y = t.b * c.x + t.d * c.y + t.ty;
        v.color = color;
        v.u = _texture->texU(px);
        v.v = _texture->texV(py);
    }
    for (const CellMesh::Piece& piece : mesh.pieces)
        g_blended.push_back(Quad{g_grid[piece.tl], g_grid[piece.bl], g_grid[piece.tr], g_grid[piece.br]});
    // Opaque rectangles a little larger than their cells, so that nothing
    // shows between them and the mesh; never beyond the stored picture.
    const Rect& stored = _texture->getStoredRect();
    for (const Rect& o : mesh.opaque) {
        const float e = kOpaqueOverlap;
        const float l = o.getMinX() > stored.getMinX() ? o.getMinX() - e : o.getMinX();
        const float r = o.getMaxX() < stored.getMaxX() ? o.getMaxX() + e : o.getMaxX();
        const float top = o.getMinY() > stored.getMinY() ? o.getMinY() - e : o.getMinY();
        const float bottom = o.getMaxY() < stored.getMaxY() ? o.getMaxY() + e : o.getMaxY();
        g_opaque.push_back(partQuad(t, l, r, top, bottom, color));
    }
    submit(renderer, _texture.get(), _programState, _blend, _globalZOrder);
}

}  // namespace pb
