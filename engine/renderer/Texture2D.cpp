/*
 * Builds GL textures from decoded images or raw RGBA bytes and keeps process-wide statistics of
 * what they occupy. The create functions wrap the init functions, and pixel data ends in upload,
 * which makes the GL name and records the context generation it belongs to. Without a context only
 * the sizes are set and the name stays 0. initWithData resets size, stored rectangle and cell
 * data, and initWithImage then refines them from the image.
 */
#include "engine/renderer/Texture2D.h"

#include <atomic>

#include "engine/base/Log.h"
#include "engine/renderer/Damage.h"
#include "engine/renderer/Image.h"

namespace pb {

namespace {
std::atomic<size_t> g_liveCount{0}, g_liveBytes{0};
}

size_t Texture2D::liveCount() { return g_liveCount.load(); }
size_t Texture2D::liveBytes() { return g_liveBytes.load(); }

Texture2D::Texture2D() : _version(nextContentVersion()) {}

void Texture2D::markContentChanged() { _version = nextContentVersion(); }

void Texture2D::clearCells() {
    _cellParts.clear();
    _cellPartsArea = _opaqueCellArea = 0;
    for (CellMesh& m : _turnedMesh) m = CellMesh();
    _opaqueCore = Rect();
}

// Takes the texture out of the statistics; without a name it was never counted. The bytes come
// from the stored rectangle, which must still have the size passed to upload: 60x40 gives 9600
// both times.
void Texture2D::forget() {
    if (!_name) return;
    g_liveCount.fetch_sub(1);
    g_liveBytes.fetch_sub(static_cast<size_t>(_stored.size.width) * static_cast<size_t>(_stored.size.height) * 4);
}

// On success the autorelease pool holds the object, so a caller that keeps it must retain it.
Texture2D* Texture2D::createWithImage(const Image& image) {
    Texture2D* t = new (std::nothrow) Texture2D();
    if (t && t->initWithImage(image)) {
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}
Texture2D* Texture2D::createWithData(const uint8_t* rgba, int w, int h, bool premultiplied) {
    Texture2D* t = new (std::nothrow) Texture2D();
    if (t && t->initWithData(rgba, w, h, premultiplied)) {
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}
Texture2D* Texture2D::createPlaceholder(int w, int h) {
    Texture2D* t = new (std::nothrow) Texture2D();
    if (t && t->initPlaceholder(w, h)) {
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}

Texture2D::~Texture2D() {
    // A new context can hand out the same names again, so deleting one of an earlier generation
    // could destroy an unrelated texture. The statistics are lowered either way.
    if (_name && _gen == gl::contextGeneration() && gl::hasContext()) glDeleteTextures(1, &_name);
    forget();
}

bool Texture2D::initWithImage(const Image& image) {
    // Must come first: it uploads the stored pixels and resets the fields that the lines below
    // overwrite. A 100x80 picture stored as 60x40 at (20,10) ends with _w = 100 and _h = 80, and
    // texU(50) is (50 - 20) / 60 = 0.5.
    if (!initWithData(image.getData().data(), image.getWidth(), image.getHeight(), image.isPremultiplied()))
        return false;
    _opaque = image.isOpaque();
    _w = image.getFullWidth();
    _h = image.getFullHeight();
    _stored = Rect(static_cast<float>(image.getTrimX()), static_cast<float>(image.getTrimY()),
                   static_cast<float>(image.getWidth()), static_cast<float>(image.getHeight()));
    if (!image.getNote().empty()) logWarning("%s", image.getNote().c_str());
    _cellParts = mergeCells(image.getCells(), _w, _h, _stored);
    _cellPartsArea = _opaqueCellArea = 0;
    for (const PicturePart& p : _cellParts) {
        _cellPartsArea += p.rect.size.width * p.rect.size.height;
        if (p.opaque) _opaqueCellArea += p.rect.size.width * p.rect.size.height;
    }
    const size_t bytes = static_cast<size_t>(image.getWidth()) * static_cast<size_t>(image.getHeight()) * 4;
    // edgesClear gets the raw pixels, so the buffer must really hold all the bytes. The bool
    // doubles as the index that getTurnedCellMesh uses.
    if (!_cellParts.empty() && image.getData().size() >= bytes &&
        edgesClear(image.getData().data(), image.getWidth(), image.getHeight()))
        for (bool apart : {false, true}) _turnedMesh[apart] = turnedCellMesh(image.getCells(), _w, _h, _stored, apart);
    _opaqueCore = opaqueCore(image.getCells(), _w, _h, _stored);
    return true;
}

bool Texture2D::initWithData(const uint8_t* rgba, int w, int h, bool premultiplied) {
    if (w <= 0 || h <= 0) return false;
    _w = w;
    _h = h;
    _stored = Rect(0, 0, static_cast<float>(w), static_cast<float>(h));
    clearCells();
    _premultiplied = premultiplied;
    // Without a context rgba is not read. With one, a null rgba makes glTexImage2D reserve storage
    // with undefined contents, as initEmpty needs.
    if (!gl::hasContext()) return true;
    return upload(rgba, w, h);
}

bool Texture2D::initEmpty(int w, int h) { return initWithData(nullptr, w, h, true); }

bool Texture2D::initPlaceholder(int w, int h) {
    if (w <= 0 || h <= 0) return false;
    markContentChanged();
    _w = w;
    _h = h;
    _stored = Rect(0, 0, static_cast<float>(w), static_cast<float>(h));
    clearCells();
    return true;
}

bool Texture2D::upload(const uint8_t* rgba, int w, int h) {
    GLint prev = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
    glGenTextures(1, &_name);
    _gen = gl::contextGeneration();
    markContentChanged();
    glBindTexture(GL_TEXTURE_2D, _name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // There are no mipmaps, and GL's default minifying filter needs them: left at that default,
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Non-power-of-two sizes in GL ES 2 need clamping.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prev));
    // A failure leaves _name at 0, so the destructor neither deletes nor uncounts anything.
    if (gl::checkError("Texture2D upload")) {
        glDeleteTextures(1, &_name);
        _name = 0;
        return false;
    }
    g_liveCount.fetch_add(1);
    g_liveBytes.fetch_add(static_cast<size_t>(w) * h * 4);
    return true;
}

void Texture2D::setFilter(GLint f) {
    GLuint n = getName();
    if (!n) return;
    GLint prev = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
    glBindTexture(GL_TEXTURE_2D, n);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prev));
    markContentChanged();  // sampled differently
}

void Texture2D::setAntiAliasTexParameters() { setFilter(GL_LINEAR); }
void Texture2D::setAliasTexParameters() { setFilter(GL_NEAREST); }

}  // namespace pb
