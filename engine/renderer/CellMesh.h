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

}  // namespace pb
