#pragma once
// Entry function of the PNG decoding fuzz target, shared with the corpus
// replay test. Returns false when an invariant breaks (the fuzzer traps on it).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/renderer/Image.h"
#include "fuzz/LogLineCount.h"

namespace ttfuzz {

// Bytes of a downloaded picture: either a decoded RGBA8 image within the size
// limit and without a log line, or a refusal with exactly one "Image: " line
// and nothing left behind. A small decoded image encodes and decodes back to
// the same pixels. With scratchFile set, the header-only size read agrees.
inline bool imageOne(const uint8_t* data, size_t size, const std::string& scratchFile = "") {
    pb::Image img;
    bool decoded;
    int lines;
    std::string last;
    {
        LogLineCount log;
        decoded = img.initWithPngData(data, size, "fuzz.png");
        lines = log.count();
        last = log.lastLine();
    }
    if (!decoded)
        return lines == 1 && last.rfind("Image: ", 0) == 0 && img.getWidth() == 0 && img.getHeight() == 0 &&
               img.getData().empty();
    const int w = img.getWidth(), h = img.getHeight();
    if (lines != 0 || w < 1 || h < 1 || w > pb::Image::kMaxSide || h > pb::Image::kMaxSide) return false;
    if (img.getData().size() != static_cast<size_t>(w) * h * 4) return false;
    // Outside bytes are never taken at their word: whatever marks they carry,
    // they come out straight and not opaque (premultiplied after decoding).
    if (img.isPremultiplied() || img.isOpaque()) return false;
    if (static_cast<size_t>(w) * h <= 256 * 256) {
        std::vector<uint8_t> png;
        pb::Image back;
        if (!img.encodePng(png) || !back.initWithPngData(png.data(), png.size(), "re-encoded")) return false;
        if (back.getWidth() != w || back.getHeight() != h || back.getData() != img.getData()) return false;
    }
    if (!scratchFile.empty()) {
        std::ofstream(scratchFile, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        int rw = 0, rh = 0;
        if (!pb::Image::readPngSize(scratchFile, rw, rh) || rw != w || rh != h) return false;
    }
    return true;
}

}  // namespace ttfuzz
