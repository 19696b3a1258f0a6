// The cell table of a picture: kinds measured with the pixel of margin that
// filtering samples, a table read back only when it fits its picture, and the
// non-empty cells merged into rectangles that cover exactly them, and the
// largest rectangle of opaque cells.
#include "engine/renderer/CellMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

using namespace pb;

namespace {

struct Pixels {
    int w, h;
    std::vector<uint8_t> rgba;
    Pixels(int w_, int h_) : w(w_), h(h_), rgba(static_cast<size_t>(w_) * h_ * 4, 0) {}
    // Premultiplied grey of this alpha over [x0, x1) x [y0, y1).
    void fill(int x0, int y0, int x1, int y1, uint8_t a) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                p[0] = p[1] = p[2] = p[3] = a;
            }
    }
};

std::string kinds(const CellTable& t) {
    std::string s;
    for (int r = 0; r < t.rows; ++r) {
        for (int c = 0; c < t.cols; ++c) s += "EMO"[static_cast<int>(t.at(c, r))];
        s += r + 1 < t.rows ? "/" : "";
    }
    return s;
}

}  // namespace

TEST(CellMesh, KindsCountThePixelOfMarginAFilteredSampleReaches) {
    Pixels p(64, 40);  // cells of 16: 4 x 3, the last row 8 high
    p.fill(0, 0, 33, 17, 255);  // opaque up to one pixel into column 2 and row 1
    p.fill(47, 20, 48, 21, 1);  // one faint pixel at the right edge of column 2
    CellTable t = classifyCells(p.rgba.data(), p.w, p.h, 16);
    ASSERT_EQ(t.cols, 4);
    ASSERT_EQ(t.rows, 3);
    // Columns 0 and 1 of row 0 are opaque with their margin (the picture's own
    // edge repeats, so it needs none); column 2 holds opaque and clear pixels;
    // row 1 sees the opaque rows 15 and 16 in its margin; the faint pixel
    // makes its own cell and, through the margin, its right neighbour mixed.
    EXPECT_EQ(kinds(t), "OOME/MMMM/EEEE");

    p.fill(0, 0, 64, 40, 255);
    EXPECT_EQ(kinds(classifyCells(p.rgba.data(), p.w, p.h, 16)), "OOOO/OOOO/OOOO");
    // Colour with no alpha would still add light under blending: not empty.
    Pixels glow(32, 32);
    glow.rgba[0] = 40;
    EXPECT_EQ(kinds(classifyCells(glow.rgba.data(), 32, 32, 16)), "ME/EE");
}

TEST(CellMesh, ATableReadsBackOnlyForThePictureItDescribes) {
    Pixels p(100, 70);
    p.fill(10, 10, 90, 40, 255);
    const CellTable t = classifyCells(p.rgba.data(), p.w, p.h, 32);
    const std::vector<uint8_t> bytes = encodeCellTable(t);
    CellTable back;
    std::string why;
    ASSERT_TRUE(decodeCellTable(bytes.data(), bytes.size(), 100, 70, back, why)) << why;
    EXPECT_EQ(back.cellSize, 32);
    EXPECT_EQ(kinds(back), kinds(t));

    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
        int w, h;
    };
    auto with = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = bytes;
        b[at] = v;
        return b;
    };
    const std::vector<Bad> bad = {
        {"shorter than its header", {0, 0, 0, 32, 0, 0}, 100, 70},
        {"cell size 0", with(3, 0), 100, 70},
        {"too many columns", with(7, 5), 100, 70},
        {"for another picture", bytes, 200, 70},
        {"a kind missing", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), 100, 70},
        {"an unknown kind", with(12, 7), 100, 70},
    };
    for (const Bad& b : bad) {
        CellTable out;
        why.clear();
        EXPECT_FALSE(decodeCellTable(b.bytes.data(), b.bytes.size(), b.w, b.h, out, why)) << b.name;
        EXPECT_FALSE(why.empty()) << b.name;
        EXPECT_TRUE(out.empty()) << b.name;
    }
}

// Random tables: the rectangles lie on cells of their own kind, never overlap
// and together cover every non-empty cell inside the clip.
TEST(CellMesh, MergedPartsCoverExactlyTheNonEmptyCellsInsideTheClip) {
    std::mt19937 rng(7);
    const Rect clips[] = {Rect(0, 0, 1000, 1000), Rect(13, 21, 150, 90)};
    for (int round = 0; round < 40; ++round) {
        CellTable t;
        t.cellSize = 16;
        const int w = 40 + static_cast<int>(rng() % 160), h = 40 + static_cast<int>(rng() % 120);
        t.cols = (w + 15) / 16;
        t.rows = (h + 15) / 16;
        for (int i = 0; i < t.cols * t.rows; ++i) {
            // Clumps, as pictures have: mostly the kind of the cell before.
            uint8_t k = i && rng() % 4 ? t.kinds.back() : static_cast<uint8_t>(rng() % 3);
            t.kinds.push_back(k);
        }
        for (const Rect& clip : clips) {
            SCOPED_TRACE("round " + std::to_string(round) + " clip " + std::to_string(clip.origin.x));
            const std::vector<PicturePart> parts = mergeCells(t, w, h, clip);
            std::vector<int> cover(static_cast<size_t>(w) * h, 0);
            for (const PicturePart& part : parts) {
                const Rect& r = part.rect;
                ASSERT_GT(r.size.width, 0);
                ASSERT_GT(r.size.height, 0);
                for (int y = static_cast<int>(r.getMinY()); y < static_cast<int>(r.getMaxY()); ++y)
                    for (int x = static_cast<int>(r.getMinX()); x < static_cast<int>(r.getMaxX()); ++x) {
                        ASSERT_EQ(t.at(x / 16, y / 16), part.opaque ? CellKind::Opaque : CellKind::Mixed);
                        ++cover[static_cast<size_t>(y) * w + x];
                    }
            }
            size_t cells = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool inClip = x >= clip.getMinX() && x < clip.getMaxX() && y >= clip.getMinY() &&
                                        y < clip.getMaxY();
                    const int want = inClip && t.at(x / 16, y / 16) != CellKind::Empty ? 1 : 0;
                    ASSERT_EQ(cover[static_cast<size_t>(y) * w + x], want) << x << "," << y;
                }
            for (uint8_t k : t.kinds) cells += k != 0;
            if (clip.size.width >= w && clip.size.height >= h) {
                EXPECT_LE(parts.size(), cells);
            }
        }
    }
    CellTable solid;
    solid.cellSize = 32;
    solid.cols = 5;
    solid.rows = 4;
    solid.kinds.assign(20, static_cast<uint8_t>(CellKind::Opaque));
    EXPECT_EQ(mergeCells(solid, 150, 120, Rect(0, 0, 150, 120)).size(), 1u) << "one kind throughout is one rectangle";
}

namespace {

// A random table for a w x h picture, in clumps as pictures have them.
CellTable randomTable(std::mt19937& rng, int w, int h, int cell) {
    CellTable t;
    t.cellSize = cell;
    t.cols = (w + cell - 1) / cell;
    t.rows = (h + cell - 1) / cell;
    for (int i = 0; i < t.cols * t.rows; ++i)
        t.kinds.push_back(i && rng() % 4 ? t.kinds.back() : static_cast<uint8_t>(rng() % 3));
    return t;
}

struct P {
    double x, y;
};
double cross(const P& a, const P& b, const P& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }
// Strictly inside a triangle of either winding; a flat one holds nothing.
bool inside(const P& p, const P& a, const P& b, const P& c) {
    const double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

}  // namespace

// The mesh for turned sprites, over random tables and clips: its pieces hold
// each point of every cell they mesh (all non-empty ones, or the mixed ones
// when the opaque are set apart) exactly once, and nothing else. Each piece
// spans one row of cells between two grid lines, and no edge along a line
// passes a vertex that another piece has there: with no T-junction, the
// pieces share every vertex of every edge they share, which is what keeps
// them watertight when turned. Opaque rectangles cover the opaque cells and
// only them.
// The opaque core is the largest rectangle of opaque cells inside the clip:
// every cell under it opaque (a sample there reads only opaque texels), and no
// larger one exists (checked against every rectangle of cells).
TEST(CellMesh, OpaqueCoreIsTheLargestRectangleOfOpaqueCells) {
    auto table = [](int cols, int rows, const char* kinds) {
        CellTable t;
        t.cellSize = 16;
        t.cols = cols;
        t.rows = rows;
        for (const char* k = kinds; *k; ++k)
            if (*k != '/')
                t.kinds.push_back(static_cast<uint8_t>(*k == 'O'   ? CellKind::Opaque
                                                       : *k == 'M' ? CellKind::Mixed
                                                                   : CellKind::Empty));
        return t;
    };
    struct Case {
        const char* name;
        CellTable table;
        int w, h;
        Rect clip, want;
    };
    const Case cases[] = {
        {"no opaque cell", table(3, 2, "EMM/MME"), 48, 32, Rect(0, 0, 48, 32), Rect()},
        {"a wide row beats a tall column", table(4, 3, "OMMM/OMMM/OOOO"), 64, 48, Rect(0, 0, 64, 48),
         Rect(0, 32, 64, 16)},
        {"a block in a ring", table(4, 4, "MMMM/MOOM/MOOM/MMMM"), 64, 64, Rect(0, 0, 64, 64), Rect(16, 16, 32, 32)},
        {"the last cells end at the picture's edge", table(3, 2, "MOO/MOO"), 40, 30, Rect(0, 0, 40, 30),
         Rect(16, 0, 24, 30)},
        {"inside the clip (a cut picture)", table(4, 4, "OOOO/OOOO/OOOO/OOOO"), 64, 64, Rect(5, 7, 40, 50),
         Rect(5, 7, 40, 50)},
        {"the clip beside every opaque cell", table(4, 1, "OOME"), 64, 16, Rect(40, 0, 24, 16), Rect()},
    };
    for (const Case& c : cases) {
        const Rect got = opaqueCore(c.table, c.w, c.h, c.clip);
        EXPECT_TRUE(got.equals(c.want)) << c.name << ": " << got.origin.x << "," << got.origin.y << " "
                                        << got.size.width << "x" << got.size.height;
    }
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CellTable t;
        t.cellSize = 16;
        t.cols = 1 + static_cast<int>(rng() % 9);
        t.rows = 1 + static_cast<int>(rng() % 9);
        for (int i = 0; i < t.cols * t.rows; ++i)
            t.kinds.push_back(static_cast<uint8_t>(rng() % 3 ? CellKind::Opaque : CellKind::Mixed));
        const Rect core = opaqueCore(t, t.cols * 16, t.rows * 16, Rect(0, 0, t.cols * 16.0f, t.rows * 16.0f));
        int best = 0;
        for (int r0 = 0; r0 < t.rows; ++r0)
            for (int r1 = r0 + 1; r1 <= t.rows; ++r1)
                for (int c0 = 0; c0 < t.cols; ++c0)
                    for (int c1 = c0 + 1; c1 <= t.cols; ++c1) {
                        bool all = true;
                        for (int r = r0; r < r1 && all; ++r)
                            for (int c = c0; c < c1 && all; ++c) all = t.at(c, r) == CellKind::Opaque;
                        if (all) best = std::max(best, (r1 - r0) * (c1 - c0));
                    }
        EXPECT_EQ(core.size.width * core.size.height, best * 256.0f);
        for (int y = int(core.getMinY()); y < int(core.getMaxY()); y += 16)
            for (int x = int(core.getMinX()); x < int(core.getMaxX()); x += 16)
                ASSERT_EQ(t.at(x / 16, y / 16), CellKind::Opaque) << x << "," << y;
    }
}

TEST(CellMesh, TurnedMeshHasNoTJunctionAndCoversExactlyTheNonEmptyCells) {
    std::mt19937 rng(11);
    const Rect clips[] = {Rect(0, 0, 1000, 1000), Rect(13, 21, 150, 90), Rect(16, 32, 64, 48)};
    // Sample points off every edge a piece can have (even a cell's diagonal).
    const double fxs[] = {0.137, 0.571, 0.911}, fys[] = {0.223, 0.649, 0.853};
    for (int round = 0; round < 40; ++round) {
        const int cell = round % 3 ? 16 : 8;
        const int w = 40 + static_cast<int>(rng() % 160), h = 40 + static_cast<int>(rng() % 120);
        const CellTable t = randomTable(rng, w, h, cell);
        for (int k = 0; k < 6; ++k) {
            const Rect& clip = clips[k % 3];
            const bool apart = k >= 3;
            SCOPED_TRACE("round " + std::to_string(round) + " clip " + std::to_string(clip.origin.x) +
                         (apart ? ", opaque apart" : ""));
            const CellMesh m = turnedCellMesh(t, w, h, clip, apart);
            if (!apart) {
                EXPECT_TRUE(m.opaque.empty());
            }
            const float x0 = std::max(0.0f, clip.getMinX()), x1 = std::min(float(w), clip.getMaxX());
            const float y0 = std::max(0.0f, clip.getMinY()), y1 = std::min(float(h), clip.getMaxY());
            if (m.pieces.empty()) {
                ASSERT_TRUE(m.points.empty());
            } else {
                ASSERT_GE(m.xs.size(), 2u);
                ASSERT_GE(m.ys.size(), 2u);
                EXPECT_EQ(m.xs.front(), x0);
                EXPECT_EQ(m.xs.back(), x1);
                EXPECT_EQ(m.ys.front(), y0);
                EXPECT_EQ(m.ys.back(), y1);
            }
            std::vector<int> listed(m.xs.size() * m.ys.size(), 0);
            for (uint32_t p : m.points) {
                ASSERT_LT(p, listed.size());
                ++listed[p];
            }
            for (int n : listed) ASSERT_LE(n, 1) << "a grid point listed twice";
            // Used points by line, to look for T-junctions.
            auto at = [&](uint32_t p) { return P{m.xs[m.column(p)], m.ys[m.row(p)]}; };
            for (const CellMesh::Piece& piece : m.pieces) {
                for (uint32_t p : {piece.tl, piece.bl, piece.tr, piece.br}) {
                    ASSERT_LT(p, listed.size());
                    ASSERT_EQ(listed[p], 1) << "a corner not among the points";
                }
                // Top corners on one line, bottom ones on the next; a triangle
                // repeats a corner of the line with two.
                const uint32_t line = m.row(piece.tl);
                ASSERT_EQ(m.row(piece.tr), line);
                ASSERT_EQ(m.row(piece.bl), line + 1) << "one row of cells";
                ASSERT_TRUE(m.row(piece.br) == line + 1 || piece.br == piece.tr);
                // The edges along the lines pass no other vertex of theirs.
                for (auto [a, b] : {std::pair{piece.tl, piece.tr}, std::pair{piece.bl, piece.br}}) {
                    if (m.row(a) != m.row(b)) continue;
                    for (uint32_t p : m.points)
                        if (m.row(p) == m.row(a) && m.column(p) > m.column(a) && m.column(p) < m.column(b))
                            FAIL() << "T-junction at column " << m.column(p) << " of line " << m.row(p);
                }
            }
            double cellsArea = 0, opaqueArea = 0;
            for (int r = 0; r < t.rows; ++r)
                for (int c = 0; c < t.cols; ++c) {
                    const double cx0 = std::max<double>(x0, c * cell), cx1 = std::min<double>(x1, (c + 1) * cell);
                    const double cy0 = std::max<double>(y0, r * cell), cy1 = std::min<double>(y1, (r + 1) * cell);
                    if (cx0 >= cx1 || cy0 >= cy1) continue;
                    const CellKind kind = t.at(c, r);
                    const bool meshed = kind == CellKind::Mixed || (kind == CellKind::Opaque && !apart);
                    if (meshed) cellsArea += (cx1 - cx0) * (cy1 - cy0);
                    if (kind == CellKind::Opaque && apart) opaqueArea += (cx1 - cx0) * (cy1 - cy0);
                    for (double fx : fxs)
                        for (double fy : fys) {
                            const P s{cx0 + fx * (cx1 - cx0), cy0 + fy * (cy1 - cy0)};
                            int holders = 0;
                            for (const CellMesh::Piece& piece : m.pieces) {
                                // The renderer's two halves of a quad.
                                const bool in = inside(s, at(piece.tl), at(piece.bl), at(piece.tr)) ||
                                                inside(s, at(piece.br), at(piece.tr), at(piece.bl));
                                holders += in;
                            }
                            ASSERT_EQ(holders, meshed ? 1 : 0) << "cell " << c << "," << r;
                            bool inOpaque = false;
                            for (const Rect& o : m.opaque) {
                                ASSERT_GE(o.getMinX(), x0);
                                ASSERT_LE(o.getMaxX(), x1);
                                ASSERT_GE(o.getMinY(), y0);
                                ASSERT_LE(o.getMaxY(), y1);
                                inOpaque = inOpaque || o.containsPoint(Vec2(float(s.x), float(s.y)));
                            }
                            ASSERT_EQ(inOpaque, apart && kind == CellKind::Opaque) << "cell " << c << "," << r;
                        }
                }
            EXPECT_NEAR(m.area, cellsArea, 1e-3 * cellsArea + 1e-3);
            EXPECT_NEAR(m.opaqueArea, opaqueArea, 1e-3 * opaqueArea + 1e-3);
        }
    }
    CellTable solid;
    solid.cellSize = 32;
    solid.cols = 5;
    solid.rows = 4;
    solid.kinds.assign(20, static_cast<uint8_t>(CellKind::Opaque));
    const CellMesh m = turnedCellMesh(solid, 150, 120, Rect(0, 0, 150, 120), false);
    EXPECT_EQ(m.pieces.size(), 4u) << "one kind throughout is one piece a row";
    const CellMesh apart = turnedCellMesh(solid, 150, 120, Rect(0, 0, 150, 120), true);
    EXPECT_TRUE(apart.pieces.empty());
    ASSERT_EQ(apart.opaque.size(), 1u) << "and one rectangle when opaque";
    EXPECT_EQ(apart.opaque[0], Rect(0, 0, 150, 120));
    EXPECT_EQ(apart.opaqueArea, 150.0f * 120);
}

TEST(CellMesh, EdgesAreClearOnlyWhenEveryOuterPixelIsZero) {
    Pixels p(40, 30);
    p.fill(1, 1, 39, 29, 255);
    EXPECT_TRUE(edgesClear(p.rgba.data(), p.w, p.h));
    const int edgePixels[][2] = {{5, 0}, {0, 7}, {39, 12}, {20, 29}, {39, 29}};
    for (const auto& c : edgePixels) {
        Pixels q = p;
        q.rgba[(static_cast<size_t>(c[1]) * q.w + c[0]) * 4 + 2] = 1;  // colour only: still light under blending
        EXPECT_FALSE(edgesClear(q.rgba.data(), q.w, q.h)) << c[0] << "," << c[1];
    }
    EXPECT_FALSE(edgesClear(nullptr, 4, 4));
}
