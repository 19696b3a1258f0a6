// Prepares a picture for the game: multiplies its colours by their alpha
// (as the loader would at every start) and marks the file with the chunk the
// loader reads to skip that step. The arithmetic is the loader's own.
//   pngprep IN.png OUT.png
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

// An empty chunk of `type` right after the header chunk (signature 8 bytes,
// IHDR 25 bytes).
void insertMarker(std::vector<uint8_t>& png, const char* type) {
    std::vector<uint8_t> chunk(12, 0);
    std::memcpy(&chunk[4], type, 4);
    put32(chunk, 8, crc32(&chunk[4], 4));
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
}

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
    std::vector<uint8_t> png;
    if (!img.encodePng(png, 6)) {
        std::fprintf(stderr, "pngprep: cannot encode %s\n", argv[2]);
        return 1;
    }
    insertMarker(png, pb::Image::kPremultipliedChunk);
    FILE* f = std::fopen(argv[2], "wb");
    bool ok = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "pngprep: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
