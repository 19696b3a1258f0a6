/*
 * Draws short texts from a built-in table of bit rows and returns them as a sprite. makeLabel puts
 * the characters on a fixed grid, finds each through glyph and writes a square of white texels per
 * set bit into an RGBA buffer that starts transparent. A character without a glyph leaves its cell
 * blank.
 */
#include "host/desktop/BitmapText.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"

namespace tt::host {

namespace {

// Rows top to bottom, 5 bits each (bit 4 = left column).
struct Glyph {
    char c;
    unsigned char rows[7];
};

const Glyph kGlyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'.', {0, 0, 0, 0, 0, 12, 12}},      {':', {0, 12, 12, 0, 12, 12, 0}},
    {'(', {2, 4, 8, 8, 8, 4, 2}},        {')', {8, 4, 2, 2, 2, 4, 8}},        {' ', {0, 0, 0, 0, 0, 0, 0}},
};

const Glyph* glyph(char c) {
    // toupper is undefined for negative values, which a plain char can hold, hence the cast.
    // Lower-case text uses the capitals' glyphs.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

}  // namespace

pb::Sprite* makeLabel(const std::string& text, int scale) {
    if (scale < 1) scale = 1;
    // A cell is 5 columns and 1 blank wide, 7 rows and 2 blank high: 12 by 18 texels at scale 2.
    const int cw = 6 * scale, ch = 9 * scale;
    // The extra scale is the right margin: two characters at scale 2 take 2 * 12 + 2 = 26 texels.
    // Empty text still gets one cell, so the texture has a width.
    const int w = std::max<int>(1, static_cast<int>(text.size())) * cw + scale, h = ch;
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* g = glyph(text[i]);
        if (!g) continue;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c) {
                // Column 0 tests bit 4 (16), column 4 tests bit 0 (1).
                if (!(g->rows[r] & (1 << (4 - c)))) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        // The largest x is w - scale - 1 and the largest y is 8 * scale - 1, so
                        // the writes stay inside px.
                        int x = static_cast<int>(i) * cw + scale + c * scale + dx;
                        int y = scale + r * scale + dy;
                        unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                        p[0] = p[1] = p[2] = p[3] = 255;
                    }
            }
    }
    pb::Texture2D* tex = pb::Texture2D::createWithData(px.data(), w, h, true);
    if (!tex) return nullptr;
    tex->setPath("host:label:" + text);
    return pb::Sprite::createWithTexture(tex);
}

}  // namespace tt::host
