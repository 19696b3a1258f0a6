/*
 * Sorts the square cells of a picture into empty, mixed and opaque, and turns that table into
 * shapes, so that empty areas can be left out and opaque ones treated apart. classifyCells()
 * builds the table from RGBA pixels, and encodeCellTable() and decodeCellTable() carry it through
 * a byte form. From a table, mergeCells() makes rectangles, turnedCellMesh() a mesh with shared
 * vertices and opaqueCore() a single opaque rectangle. These three work in picture pixels, cut to
 * the picture and the clip, and need the w and h the table was made with.
 */
#include "engine/renderer/CellMesh.h"

#include <algorithm>
#include <cmath>

namespace pb {

namespace {

// Cells larger than this or smaller than this are not worth a table.
constexpr int kMinCell = 4, kMaxCell = 1024;

// Each byte is widened before its shift, since a plain byte would be promoted to int and a shift
// by 24 could reach the sign bit.
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Rounds up, so a partly filled cell at the right or bottom edge counts: 100 pixels in cells of 32
// give 131 / 32 = 4.
int cellsFor(int pixels, int cell) { return (pixels + cell - 1) / cell; }

}  // namespace

CellTable classifyCells(const uint8_t* rgba, int w, int h, int cellSize) {
    CellTable t;
    if (!rgba || w <= 0 || h <= 0 || cellSize < kMinCell || cellSize > kMaxCell) return t;
    t.cellSize = cellSize;
    t.cols = cellsFor(w, cellSize);
    t.rows = cellsFor(h, cellSize);
    t.kinds.assign(static_cast<size_t>(t.cols) * t.rows, 0);
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < t.cols; ++c) {
            // One pixel of margin: a sample inside the cell filters from at
            // most one texel beyond it (beyond the picture, the edge repeats).
            const int x0 = std::max(0, c * cellSize - 1), x1 = std::min(w, (c + 1) * cellSize + 1);
            // With cells of 32, cell 1 looks at pixels 31 to 64, so a see-through pixel on a
            // border keeps the cells on both sides of it from being opaque.
            const int y0 = std::max(0, r * cellSize - 1), y1 = std::min(h, (r + 1) * cellSize + 1);
            bool anyShown = false, allOpaque = true;
            for (int y = y0; y < y1; ++y) {
                const uint8_t* p = rgba + (static_cast<size_t>(y) * w + x0) * 4;
                for (int x = x0; x < x1; ++x, p += 4) {
                    // Premultiplied: a pixel with no alpha but some colour
                    // would still add light under blending.
                    if (p[3] != 0 || p[0] || p[1] || p[2]) anyShown = true;
                    if (p[3] != 255) allOpaque = false;
                }
            }
            // Opaque is tested first because an opaque cell has anyShown set as well. Rounding up
            // never makes a cell that starts beyond the picture, so allOpaque cannot hold merely
            // because no pixel was looked at.
            CellKind k = allOpaque ? CellKind::Opaque : anyShown ? CellKind::Mixed : CellKind::Empty;
            t.kinds[static_cast<size_t>(r) * t.cols + c] = static_cast<uint8_t>(k);
        }
    return t;
}

// The layout is three big-endian 32-bit numbers, then one byte per cell, row by row; a cell size
// of 32 starts the data with 0, 0, 0, 32. The numeric values of CellKind are part of this format.
std::vector<uint8_t> encodeCellTable(const CellTable& t) {
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
    };
    put(static_cast<uint32_t>(t.cellSize));
    put(static_cast<uint32_t>(t.cols));
    put(static_cast<uint32_t>(t.rows));
    out.insert(out.end(), t.kinds.begin(), t.kinds.end());
    return out;
}

bool decodeCellTable(const uint8_t* data, size_t size, int w, int h, CellTable& out, std::string& why) {
    // Cleared first, so a false return leaves an empty table, with the reason in why.
    out = CellTable();
    if (!data || size < 12) {
        why = "shorter than its header";
        return false;
    }
    const uint32_t cell = be32(data), cols = be32(data + 4), rows = be32(data + 8);
    // The cell size must be checked before cellsFor() divides by it.
    if (cell < uint32_t(kMinCell) || cell > uint32_t(kMaxCell) || w <= 0 || h <= 0) {
        why = "cell size " + std::to_string(cell);
        return false;
    }
    if (cols != uint32_t(cellsFor(w, int(cell))) || rows != uint32_t(cellsFor(h, int(cell)))) {
        why = std::to_string(cols) + "x" + std::to_string(rows) + " cells do not fit a " + std::to_string(w) + "x" +
              std::to_string(h) + " picture";
        return false;
    }
    // The subtraction cannot wrap, as size is at least 12 here. A 100x50 picture in cells of 32
    // has 4x2 cells, so 8 kinds and 20 bytes in all.
    if (size - 12 != size_t(cols) * rows) {
        why = std::to_string(size - 12) + " kinds for " + std::to_string(size_t(cols) * rows) + " cells";
        return false;
    }
    // Relies on Opaque having the highest value in CellKind.
    for (size_t i = 12; i < size; ++i)
        if (data[i] > uint8_t(CellKind::Opaque)) {
            why = "unknown cell kind " + std::to_string(data[i]);
            return false;
        }
    out.cellSize = int(cell);
    out.cols = int(cols);
    out.rows = int(rows);
    out.kinds.assign(data + 12, data + size);
    return true;
}

std::vector<PicturePart> mergeCells(const CellTable& t, int w, int h, const Rect& clip) {
    std::vector<PicturePart> parts;
    if (t.empty()) return parts;
    // Runs open from the rows above: [first column, end column) and kind,
    // with the index of the part they grow.
    struct Run {
        int c0, c1;
        CellKind kind;
        size_t part;
    };
    std::vector<Run> above, here;
    const float cx0 = std::max(0.0f, clip.getMinX()), cx1 = std::min(float(w), clip.getMaxX());
    const float cy0 = std::max(0.0f, clip.getMinY()), cy1 = std::min(float(h), clip.getMaxY());
    if (cx0 >= cx1 || cy0 >= cy1) return parts;
    for (int r = 0; r < t.rows; ++r) {
        here.clear();
        const float y0 = std::max(cy0, float(r * t.cellSize)), y1 = std::min(cy1, float((r + 1) * t.cellSize));
        // No part may grow across a row outside the clip, so the open runs are dropped.
        if (y0 >= y1) {
            above.clear();
            continue;
        }
        for (int c = 0; c < t.cols;) {
            CellKind k = t.at(c, r);
            int e = c + 1;
            while (e < t.cols && t.at(e, r) == k) ++e;
            const float x0 = std::max(cx0, float(c * t.cellSize)), x1 = std::min(cx1, float(e * t.cellSize));
            if (k != CellKind::Empty && x0 < x1) {
                // A part grows only if the row above had a run of the same kind over exactly the
                // same columns. With cells of 32, an opaque run over columns 1 and 2 in rows 0 and
                // 1 starts as a 64x32 part at (32, 0) and ends 64 high.
                auto same = std::find_if(above.begin(), above.end(),
                                         [&](const Run& a) { return a.c0 == c && a.c1 == e && a.kind == k; });
                if (same != above.end()) {
                    Rect& grown = parts[same->part].rect;
                    grown.size.height = y1 - grown.origin.y;
                    here.push_back(*same);
                } else {
                    parts.push_back(PicturePart{Rect(x0, y0, x1 - x0, y1 - y0), k == CellKind::Opaque});
                    here.push_back(Run{c, e, k, parts.size() - 1});
                }
            }
            c = e;
        }
        // Only runs of the row just finished can grow in the next one; a run that found no match
        // ends its part here.
        above.swap(here);
    }
    return parts;
}

}  // namespace pb

namespace pb {

CellMesh turnedCellMesh(const CellTable& t, int w, int h, const Rect& clip, bool opaqueApart) {
    CellMesh m;
    if (t.empty()) return m;
    const float cx0 = std::max(0.0f, clip.getMinX()), cx1 = std::min(float(w), clip.getMaxX());
    const float cy0 = std::max(0.0f, clip.getMinY()), cy1 = std::min(float(h), clip.getMaxY());
    if (cx0 >= cx1 || cy0 >= cy1) return m;
    const int s = t.cellSize;
    // Cells [c0, c1) x [r0, r1) meet the clip; their edges inside it are the
    // grid lines, the clip's own edges the outer ones.
    const int c0 = int(cx0) / s, c1 = std::min(t.cols, int(std::ceil(cx1 / float(s))));
    const int r0 = int(cy0) / s, r1 = std::min(t.rows, int(std::ceil(cy1 / float(s))));
    for (int c = c0; c <= c1; ++c) m.xs.push_back(c == c0 ? cx0 : c == c1 ? cx1 : float(c * s));
    for (int r = r0; r <= r1; ++r) m.ys.push_back(r == r0 ? cy0 : r == r1 ? cy1 : float(r * s));
    const size_t nx = m.xs.size(), ny = m.ys.size();
    const int cols = c1 - c0, rows = r1 - r0;
    auto opaqueAt = [&](int i, int j) { return t.at(c0 + i, r0 + j) == CellKind::Opaque; };
    auto meshed = [&](int i, int j) {
        const CellKind k = t.at(c0 + i, r0 + j);
        return k == CellKind::Mixed || (k == CellKind::Opaque && !opaqueApart);
    };

    if (opaqueApart) {
        // Cut the opaque cells into few large rectangles: from each one not
        // yet taken, in reading order, the largest reaching right and down
        // over cells not yet taken (overlaps would cost fill).
        std::vector<uint8_t> taken(static_cast<size_t>(cols) * rows, 0);
        auto free = [&](int i, int j) { return opaqueAt(i, j) && !taken[size_t(j) * cols + i]; };
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                if (!free(i, j)) continue;
                // Goes down row by row; wide can only shrink, because a rectangle is no wider than
                // its narrowest row. Free widths of 4, 4 and 1 give 4, 8 and 3 cells, so the first
                // two rows are taken. Sizes are compared in cells, and a cell cut by the clip
                // counts as a whole one.
                int bestW = 0, bestH = 0, wide = cols - i;
                for (int k = j; k < rows && free(i, k); ++k) {
                    int run = 1;
                    while (run < wide && free(i + run, k)) ++run;
                    wide = run;
                    if (wide * (k - j + 1) > bestW * bestH) {
                        bestW = wide;
                        bestH = k - j + 1;
                    }
                }
                for (int k = j; k < j + bestH; ++k)
                    for (int c = i; c < i + bestW; ++c) taken[size_t(k) * cols + c] = 1;
                m.opaque.push_back(Rect(m.xs[size_t(i)], m.ys[size_t(j)], m.xs[size_t(i + bestW)] - m.xs[size_t(i)],
                                        m.ys[size_t(j + bestH)] - m.ys[size_t(j)]));
                // Width plus height is half the outline, the same measure the mesh pieces add
                // below.
                m.edges += m.opaque.back().size.width + m.opaque.back().size.height;
            }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i)
                if (opaqueAt(i, j)) m.opaqueArea += (m.xs[size_t(i) + 1] - m.xs[size_t(i)]) * (m.ys[size_t(j) + 1] - m.ys[size_t(j)]);
    }

    struct Run {
        uint32_t i0, i1;  // columns of the grid
    };
    std::vector<std::vector<Run>> runs(ny - 1);
    // Every line's vertices: the ends of the runs just above and just below it.
    std::vector<uint8_t> vertex(nx * ny, 0);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols;) {
            const bool in = meshed(i, j);
            int e = i + 1;
            while (e < cols && meshed(e, j) == in) ++e;
            if (in) {
                const Run run{uint32_t(i), uint32_t(e)};
                runs[size_t(j)].push_back(run);
                // Marking both lines makes a run's corner a vertex for the neighbouring row as
                // well, even where it falls in the middle of that row's run. Without it the two
                // rows would meet in T-junctions, where cracks can show.
                for (size_t line : {size_t(j), size_t(j) + 1}) vertex[line * nx + run.i0] = vertex[line * nx + run.i1] = 1;
            }
            i = e;
        }
    std::vector<uint8_t> used(nx * ny, 0);
    // Returns the point's index in the whole grid, not its place in m.points, and adds it to that
    // list on first use only, so pieces that meet share their vertices.
    auto point = [&](size_t line, uint32_t i) {
        const uint32_t p = uint32_t(line * nx + i);
        if (!used[p]) {
            used[p] = 1;
            m.points.push_back(p);
        }
        return p;
    };
    std::vector<uint32_t> top, bottom;
    for (size_t j = 0; j + 1 < ny; ++j)
        for (const Run& run : runs[j]) {
            top.clear();
            bottom.clear();
            for (uint32_t i = run.i0; i <= run.i1; ++i) {
                // Both ends of the run are marked on both lines, so top and bottom start at the
                // same column and end at the same column.
                if (vertex[j * nx + i]) top.push_back(i);
                if (vertex[(j + 1) * nx + i]) bottom.push_back(i);
            }
            // Walk both edges left to right, each step to the nearer next
            // vertex: a triangle on one edge's step, a trapezoid when both
            // edges step to the same column. Both edges end at the run's end.
            size_t a = 0, b = 0;
            // With top at columns 0 and 4 and bottom at 0, 2 and 4, the first step goes to 2 on
            // the bottom and makes a triangle. The second reaches 4 on both edges and makes a
            // trapezoid from 0 to 4 above and 2 to 4 below.
            while (a + 1 < top.size() || b + 1 < bottom.size()) {
                const uint32_t nt = a + 1 < top.size() ? top[a + 1] : UINT32_MAX;
                const uint32_t nb = b + 1 < bottom.size() ? bottom[b + 1] : UINT32_MAX;
                CellMesh::Piece piece{point(j, top[a]), point(j + 1, bottom[b]), 0, 0};
                if (nt == nb) {
                    piece.tr = point(j, nt);
                    piece.br = point(j + 1, nb);
                    ++a;
                    ++b;
                } else if (nt < nb) {
                    // A triangle is stored as a piece with two equal corners: tr and br here, tl
                    // and tr for a step along the bottom.
                    piece.tr = piece.br = point(j, nt);
                    ++a;
                } else {
                    piece.br = point(j + 1, nb);
                    piece.tr = piece.tl;
                    ++b;
                }
                m.pieces.push_back(piece);
                auto length = [&](uint32_t p, uint32_t q) {
                    const float dx = m.xs[m.column(p)] - m.xs[m.column(q)], dy = m.ys[m.row(p)] - m.ys[m.row(q)];
                    return std::sqrt(dx * dx + dy * dy);
                };
                // Half the outline of each piece, so a side shared by two pieces adds up to its
                // length once. The doubled corner of a triangle adds nothing.
                m.edges += (length(piece.tl, piece.tr) + length(piece.tr, piece.br) + length(piece.br, piece.bl) +
                            length(piece.bl, piece.tl)) / 2;
            }
            m.area += (m.xs[run.i1] - m.xs[run.i0]) * (m.ys[j + 1] - m.ys[j]);
        }
    // Drops the grid lines too, so the caller gets the same default mesh as for an empty table.
    if (m.empty()) m = CellMesh();
    return m;
}

// Finds the opaque rectangle covering the most cells by treating each row as the floor of a bar
// chart, where a bar is the number of opaque cells ending there. Bars of 2, 3 and 1 give 4 cells
// for the first two columns at height 2, against 3 for the others.
Rect opaqueCore(const CellTable& t, int w, int h, const Rect& clip) {
    if (t.empty()) return Rect();
    const float cx0 = std::max(0.0f, clip.getMinX()), cx1 = std::min(float(w), clip.getMaxX());
    const float cy0 = std::max(0.0f, clip.getMinY()), cy1 = std::min(float(h), clip.getMaxY());
    if (cx0 >= cx1 || cy0 >= cy1) return Rect();
    const int s = t.cellSize;
    const int c0 = int(cx0) / s, c1 = std::min(t.cols, int(std::ceil(cx1 / float(s))));
    const int r0 = int(cy0) / s, r1 = std::min(t.rows, int(std::ceil(cy1 / float(s))));
    // Row by row, how many opaque cells end at each column going up, and the
    // widest span of columns at least that high.
    std::vector<int> height(size_t(c1 - c0), 0);
    int best = 0, bi0 = 0, bi1 = 0, bj0 = 0, bj1 = 0;
    for (int j = r0; j < r1; ++j) {
        for (int i = c0; i < c1; ++i) {
            int& up = height[size_t(i - c0)];
            // A cell that is not opaque sets its column back to 0, so bars never reach across a
            // gap.
            up = t.at(i, j) == CellKind::Opaque ? up + 1 : 0;
        }
        for (int i = c0; i < c1; ++i) {
            const int up = height[size_t(i - c0)];
            if (up == 0) continue;
            int a = i, b = i + 1;
            while (a > c0 && height[size_t(a - 1 - c0)] >= up) --a;
            while (b < c1 && height[size_t(b - c0)] >= up) ++b;
            // On a tie the rectangle found first stays.
            if ((b - a) * up > best) {
                best = (b - a) * up;
                bi0 = a;
                bi1 = b;
                // With up = 2 in row 5 the rectangle covers rows 4 and 5, so bj0 is 4 and the end,
                // bj1, is 6.
                bj0 = j - up + 1;
                bj1 = j + 1;
            }
        }
    }
    if (best == 0) return Rect();
    // Cells on the rim can reach past the clip or the picture, so the corners are pulled back
    // inside. The choice above was made in whole cells, before this cut.
    const float x0 = std::clamp(float(bi0 * s), cx0, cx1), x1 = std::clamp(float(bi1 * s), cx0, cx1);
    const float y0 = std::clamp(float(bj0 * s), cy0, cy1), y1 = std::clamp(float(bj1 * s), cy0, cy1);
    return x0 < x1 && y0 < y1 ? Rect(x0, y0, x1 - x0, y1 - y0) : Rect();
}

// Tests the outermost ring of pixels. All four channels must be 0, so colour without alpha counts
// as not clear, and a missing or empty picture gives false.
bool edgesClear(const uint8_t* rgba, int w, int h) {
    if (!rgba || w <= 0 || h <= 0) return false;
    auto clear = [&](int x, int y) {
        const uint8_t* p = rgba + (static_cast<size_t>(y) * w + x) * 4;
        return (p[0] | p[1] | p[2] | p[3]) == 0;
    };
    for (int x = 0; x < w; ++x)
        if (!clear(x, 0) || !clear(x, h - 1)) return false;
    for (int y = 0; y < h; ++y)
        if (!clear(0, y) || !clear(w - 1, y)) return false;
    return true;
}

}  // namespace pb
