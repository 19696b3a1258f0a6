#pragma once
// Which parts of a large picture are worth drawing. The asset compiler lays a
// coarse grid over the whole picture and writes each cell's kind into the file
// (chunk kCellChunk): empty (nothing would show), opaque (every pixel covers
// what is behind) or mixed. A cell is measured with one pixel of margin all
// round, so linear filtering at its edge samples only what its kind says.
// Sprites then draw only the non-empty cells, merged into rectangles, and the
// opaque ones without blending; the sprite's size, box and file stay the
// picture's own. Pure data: any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace pb {

enum class CellKind : uint8_t { Empty = 0, Mixed = 1, Opaque = 2 };

struct CellTable {
    int cellSize = 0, cols = 0, rows = 0;
    std::vector<uint8_t> kinds;  // CellKind, row by row from the top-left cell
    bool empty() const { return kinds.empty(); }
    CellKind at(int col, int row) const { return static_cast<CellKind>(kinds[static_cast<size_t>(row) * cols + col]); }
};

// A rectangle of the picture in pixels (origin at its top-left corner).
struct PicturePart {
    Rect rect;
    bool opaque = false;
};

// "ceLL": cell size, columns, rows (big-endian 32-bit), then one byte a cell.
constexpr char kCellChunk[5] = "ceLL";

// Kinds of the cells of premultiplied RGBA8 pixels (top row first).
CellTable classifyCells(const uint8_t* rgba, int w, int h, int cellSize);
// The chunk's payload for a table.
std::vector<uint8_t> encodeCellTable(const CellTable& table);
// Reads a payload for a picture of w x h (its whole size). False, with the
// reason, when it does not describe exactly that picture's grid.
bool decodeCellTable(const uint8_t* data, size_t size, int w, int h, CellTable& out, std::string& why);
// The non-empty cells as few rectangles (runs along a row, then equal runs of
// the rows below), each inside clip. Order: top to bottom, left to right.
// Their corners meet in T-junctions: no pixel falls between them only while
// they are drawn unturned.
std::vector<PicturePart> mergeCells(const CellTable& table, int w, int h, const Rect& clip);

// The non-empty cells as a mesh that stays watertight however it is turned,
// skewed or scaled. Each row of cells is cut into runs, and each run into
// trapezoids and triangles whose corners are the run's ends and every corner
// the rows above and below have on the shared line. So neighbouring pieces
// share every vertex of their common edges (no T-junction), and once each
// grid point is transformed once, the rasteriser's fill rule gives every pixel
// of the mesh to exactly one piece, as it does with a single quad.
//
// Opaque cells may instead be set apart as a few large rectangles, to be
// drawn unblended first and a little larger than they are (kOpaqueOverlap):
// their pixels come out the same however often they are drawn, and any pixel
// within half a texel of an opaque cell samples only opaque texels (the
// table's margin). So they may overlap each other and the mesh, and their
// T-junctions leave no gap; turned, they hide what lies behind them.
struct CellMesh {
    // Grid lines in picture pixels: columns left to right, rows top to bottom.
    std::vector<float> xs, ys;
    // Corners as grid points (row * xs.size() + column), in the renderer's
    // quad order: top-left, bottom-left, top-right, bottom-right. A triangle
    // repeats a corner, so that one of the quad's two halves is empty.
    struct Piece {
        uint32_t tl, bl, tr, br;
    };
    std::vector<Piece> pieces;
    std::vector<uint32_t> points;  // the grid points the pieces use, each once
    std::vector<Rect> opaque;      // picture pixels, when set apart
    float area = 0, opaqueArea = 0;  // picture pixels of the pieces, of the opaque cells set apart
    // Half the pieces' and rectangles' perimeters (picture pixels): about the
    // length of the edges inside, along which the rasteriser shades blocks of
    // pixels once for each side.
    float edges = 0;
    bool empty() const { return pieces.empty() && opaque.empty(); }
    uint32_t column(uint32_t point) const { return point % static_cast<uint32_t>(xs.size()); }
    uint32_t row(uint32_t point) const { return point / static_cast<uint32_t>(xs.size()); }
};

// How far (picture pixels) opaque rectangles are drawn beyond their cells:
// well past any last-bit gap at a T-junction, within the half texel whose
// samples stay opaque.
constexpr float kOpaqueOverlap = 0.25f;

// The mesh of the non-empty cells inside clip (an empty mesh when there are
// none), the opaque ones set apart or not.
CellMesh turnedCellMesh(const CellTable& table, int w, int h, const Rect& clip, bool opaqueApart);

// The largest rectangle of opaque cells inside clip (picture pixels; empty
// when there is none). Any sample inside it reads only opaque texels: a quad
// drawing the whole picture at full opacity overwrites what lies under it.
Rect opaqueCore(const CellTable& table, int w, int h, const Rect& clip);

// Whether every pixel of the outermost rows and columns of a w x h RGBA8
// picture is zero. A turned mesh's outer edges run through vertices the
// single quad does not have, so their last-bit placement may take or leave a
// pixel the quad would not: that is unseen only where the edge is clear.
bool edgesClear(const uint8_t* rgba, int w, int h);

}  // namespace pb
