#pragma once
// A GL texture with its size. Without a GL context a texture still knows its
// size (so sprites measure correctly in logic-only runs) but has no GL name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/renderer/CellMesh.h"
#include "engine/renderer/GL.h"

namespace pb {

class Image;

class Texture2D : public Ref {
public:
    static Texture2D* createWithImage(const Image& image);
    // w*h*4 bytes RGBA8, top row first.
    static Texture2D* createWithData(const uint8_t* rgba, int w, int h, bool premultiplied);
    // Size only (no pixels, no GL name): logic-only runs.
    static Texture2D* createPlaceholder(int w, int h);

    Texture2D();
    ~Texture2D() override;
    [[nodiscard]] bool initWithImage(const Image& image);
    [[nodiscard]] bool initWithData(const uint8_t* rgba, int w, int h, bool premultiplied);
    // Uninitialised storage, for render targets.
    [[nodiscard]] bool initEmpty(int w, int h);
    [[nodiscard]] bool initPlaceholder(int w, int h);

    // 0 without a context, or when the context it was made in has gone.
    GLuint getName() const { return _gen == gl::contextGeneration() ? _name : 0; }
    // The picture's size. A cut-out picture (its transparent border cut away
    // by the asset compiler) keeps its whole size here; the GL storage holds
    // only getStoredRect() of it, and everything outside is transparent.
    int getPixelsWide() const { return _w; }
    int getPixelsHigh() const { return _h; }
    Size getContentSize() const { return Size(static_cast<float>(_w), static_cast<float>(_h)); }
    const Rect& getStoredRect() const { return _stored; }
    bool isTrimmed() const { return _stored.size.width != _w || _stored.size.height != _h; }
    // Texture coordinates of a point of the whole picture, in pixels from its
    // top-left corner.
    float texU(float x) const { return (x - _stored.origin.x) / _stored.size.width; }
    float texV(float y) const { return (y - _stored.origin.y) / _stored.size.height; }
    bool hasPremultipliedAlpha() const { return _premultiplied; }
    // No transparent pixel at all: drawn at full opacity it needs no blending.
    bool isOpaque() const { return _opaque; }
    // The picture's non-empty cells merged into rectangles, inside the stored
    // part (picture pixels, top-left origin; CellMesh.h); empty when the file
    // had no cell table.
    const std::vector<PicturePart>& getCellParts() const { return _cellParts; }
    // Pixels of the picture in those cells, and in the opaque ones.
    float getCellPartsArea() const { return _cellPartsArea; }
    float getOpaqueCellArea() const { return _opaqueCellArea; }
    // The same cells as a mesh for drawing turned, the opaque ones set apart
    // or not (CellMesh.h); empty without a table or when the stored part's
    // outer pixels are not all clear.
    const CellMesh& getTurnedCellMesh(bool opaqueApart) const { return _turnedMesh[opaqueApart ? 1 : 0]; }
    // Changes with every upload into the texture, filter change and render
    // pass drawn into it; never the same for two contents (Damage.h).
    uint64_t getContentVersion() const { return _version; }
    void markContentChanged();
    // The largest rectangle of opaque cells (opaqueCore; picture pixels, an
    // empty rectangle without one).
    const Rect& getOpaqueCore() const { return _opaqueCore; }
    void setAntiAliasTexParameters();  // linear filtering (default)
    void setAliasTexParameters();      // nearest

    // Textures holding GL storage now, and their bytes (statistics).
    static size_t liveCount();
    static size_t liveBytes();

    const std::string& getPath() const { return _path; }
    void setPath(const std::string& p) { _path = p; }

private:
    bool upload(const uint8_t* rgba, int w, int h);
    // Drops what a compiled picture's cell table gave (raw pixels have none).
    void clearCells();
    void setFilter(GLint f);
    void forget();

    GLuint _name = 0;
    unsigned _gen = 0;
    uint64_t _version;
    int _w = 0, _h = 0;
    bool _premultiplied = true;
    bool _opaque = false;
    Rect _stored;
    std::vector<PicturePart> _cellParts;
    float _cellPartsArea = 0, _opaqueCellArea = 0;
    CellMesh _turnedMesh[2];
    Rect _opaqueCore;
    std::string _path;
};

}  // namespace pb
