// The cell table of a picture: kinds measured with the pixel of margin that
// filtering samples, a table read back only when it fits its picture, and the
// non-empty cells merged into rectangles that cover exactly them.
#include "engine/renderer/CellMesh.h"

#include <gtest/gtest.h>

#include <random>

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
