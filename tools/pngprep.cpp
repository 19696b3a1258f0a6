// Prepares a picture for the game: multiplies its colours by their alpha
// (as the loader would at every start) and marks the file with the chunk the
// loader reads to skip that step (the arithmetic is the loader's own); cuts
// away a large picture's transparent border, keeping one transparent pixel
// of it, and records the whole size and where the rest sat (the loader and
// sprites keep measuring the whole picture; only less is drawn); marks a
// picture without any transparency as opaque (drawn without blending).
// Rows are written unfiltered (faster to decode).
//   pngprep IN.png OUT.png
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/renderer/Image.h"

namespace {

// The PNG chunk checksum (CRC-32, polynomial 0xEDB88320).
uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

// A chunk of `type` right after the header chunk (signature 8 bytes, IHDR
// 25 bytes), where the loader looks for it.
void insertChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint32_t>& words = {}) {
    std::vector<uint8_t> chunk(12 + words.size() * 4, 0);
    put32(chunk, 0, static_cast<uint32_t>(words.size() * 4));
    std::memcpy(&chunk[4], type, 4);
    for (size_t i = 0; i < words.size(); ++i) put32(chunk, 8 + i * 4, words[i]);
    put32(chunk, chunk.size() - 4, crc32(&chunk[4], chunk.size() - 8));
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
}

// Only pictures this large are cut, and only when that saves this much.
constexpr int kTrimMinSide = 128;
constexpr double kTrimMaxKept = 0.8;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pngprep IN.png OUT.png\n");
        return 2;
    }
    pb::Image img;
    std::string error;
    if (!img.decodeFile(argv[1], error)) {
        std::fprintf(stderr, "pngprep: %s\n", error.c_str());
        return 1;
    }
    img.premultiplyAlpha();
    const int w = img.getWidth(), h = img.getHeight();
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    bool opaque = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t a = img.pixel(x, y)[3];
            if (a != 255) opaque = false;
            if (a == 0) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    std::vector<uint32_t> trim;
    if (x1 >= 0 && w >= kTrimMinSide && h >= kTrimMinSide) {
        // One transparent pixel stays around what is drawn, so filtering at
        // the cut edge samples what it sampled before.
        x0 = std::max(0, x0 - 1);
        y0 = std::max(0, y0 - 1);
        x1 = std::min(w - 1, x1 + 1);
        y1 = std::min(h - 1, y1 + 1);
        const int cw = x1 - x0 + 1, ch = y1 - y0 + 1;
        if (double(cw) * ch <= kTrimMaxKept * w * h) {
            std::vector<uint8_t> cut(static_cast<size_t>(cw) * ch * 4);
            for (int y = 0; y < ch; ++y)
                std::memcpy(&cut[static_cast<size_t>(y) * cw * 4], img.pixel(x0, y0 + y), static_cast<size_t>(cw) * 4);
            (void)img.initWithRawData(cut.data(), cw, ch, true);  // cw, ch >= 1: cannot fail
            trim = {uint32_t(w), uint32_t(h), uint32_t(x0), uint32_t(y0)};
        }
    }
    std::vector<uint8_t> png;
    // Unfiltered: the pictures are flat drawn art, which decodes about twice
    // as fast so and comes out smaller overall.
    if (!img.encodePng(png, 6, pb::Image::Rows::Unfiltered)) {
        std::fprintf(stderr, "pngprep: cannot encode %s\n", argv[2]);
        return 1;
    }
    // Inserted last first: the loader expects the cut, then the markers.
    if (opaque) insertChunk(png, pb::Image::kOpaqueChunk);
    insertChunk(png, pb::Image::kPremultipliedChunk);
    if (!trim.empty()) insertChunk(png, pb::Image::kTrimChunk, trim);
    FILE* f = std::fopen(argv[2], "wb");
    bool ok = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "pngprep: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
