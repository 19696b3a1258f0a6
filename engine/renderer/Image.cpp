/*
 * Turns PNG files or raw bytes into 8-bit RGBA pixels, and pixels back into PNG. Decoding first
 * walks the chunk list by hand, checking lengths and picking up the engine's own chunks, and only
 * then lets libpng read the same bytes. Those chunks can say that a picture is premultiplied,
 * opaque, cut out of a larger one or divided into cells; all but the cut are believed only for
 * compiled assets. libpng errors come back through longjmp, which shapes the order of declarations
 * in both directions.
 */
#include "engine/renderer/Image.h"

#include <png.h>

#include <cctype>
#include <cstdarg>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/platform/files/FileUtils.h"

namespace pb {

namespace {

struct ReadState {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void readFn(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below runs only when all n bytes are there.
    if (s->pos + n > s->size) png_error(png, "truncated");
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
}

// libpng requires that this never returns. The message is copied into the caller's string before
// the jump, as the setjmp branch reads it from there.
void errorFn(png_structp png, png_const_charp msg) {
    auto* what = static_cast<std::string*>(png_get_error_ptr(png));
    if (what) *what = msg;
    png_longjmp(png, 1);
}
void warnFn(png_structp, png_const_charp) {}

void writeFn(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void flushFn(png_structp) {}

bool readFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes = SIZE_MAX) {
    return FileUtils::getInstance()->readFile(path, out, maxBytes);
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 1023 characters is cut off, so a very long path shortens the message.
std::string format(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

}  // namespace

Image::Origin Image::originOf(const std::string& fullPath) {
    return FileUtils::getInstance()->isAssetPath(fullPath) ? Origin::CompiledAssets : Origin::Outside;
}

bool Image::initWithFile(const std::string& fullPath, Origin origin) {
    std::string error;
    if (decodeFile(fullPath, error, origin)) return true;
    logWarning("%s", error.c_str());
    return false;
}

bool Image::decodeFile(const std::string& fullPath, std::string& error, Origin origin) {
    std::vector<uint8_t> bytes;
    if (!readFile(fullPath, bytes)) {
        error = "Image: cannot read '" + fullPath + "'";
        return false;
    }
    // The last argument turns the checksum test of the inflated data off for compiled assets and
    // leaves it on for other files.
    return decodePng(bytes.data(), bytes.size(), fullPath, error, origin, origin != Origin::CompiledAssets);
}

bool Image::decodePng(const uint8_t* data, size_t size, const std::string& what, std::string& error, Origin origin,
                      bool checkInflated) {
    _w = _h = 0;
    _data.clear();
    _cells = CellTable();
    _note.clear();
    _premultiplied = false;
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        error = format("Image: '%s' is not a PNG file", what.c_str());
        return false;
    }
    // libpng allocates a chunk's buffer from the length the file claims before
    // reading its bytes: a 100-byte download claiming a 2 GB text chunk got
    // that much memory. Every chunk must lie inside the data we have.
    bool marked = false, opaque = false;
    uint32_t trim[4] = {0, 0, 0, 0};  // whole width, height, part x, y
    const uint8_t* cells = nullptr;
    size_t cellBytes = 0;
    // pos stands at the start of a chunk: 4 bytes of length, 4 of type, the data, then a 4-byte
    // CRC. The checks keep pos from passing size, so size - pos cannot wrap around.
    for (size_t pos = 8;;) {
        if (size - pos < 8) {
            error = format("Image: cannot decode '%s': truncated before its end chunk", what.c_str());
            return false;
        }
        uint32_t len = png_get_uint_32(data + pos);
        char type[5] = {};
        for (int i = 0; i < 4; ++i) {
            unsigned char c = data[pos + 4 + i];
            // Anything but a letter becomes '?', which keeps the error messages printable.
            type[i] = std::isalpha(c) ? static_cast<char>(c) : '?';
        }
        // Subtracts instead of adding, so a huge len cannot overflow. With size 100 and pos 33, 59
        // bytes follow the chunk's head, and len may be at most 55 to leave room for the CRC.
        if (len > size - pos - 8 || size - pos - 8 - len < 4) {
            error = format("Image: cannot decode '%s': chunk '%s' of %u bytes runs past the end", what.c_str(), type, len);
            return false;
        }
        // The header comes first (the size-only read relies on it too).
        if (pos == 8 && (std::memcmp(type, "IHDR", 4) != 0 || len != 13)) {
            error = format("Image: cannot decode '%s': it does not start with a header chunk", what.c_str());
            return false;
        }
        if (std::memcmp(type, kPremultipliedChunk, 4) == 0) marked = true;
        if (std::memcmp(type, kOpaqueChunk, 4) == 0) opaque = true;
        // 33 is the 8-byte signature plus the 25-byte header chunk, so the cut counts only
        // directly after the header, the one place where readPngSize looks for it.
        if (pos == 33 && len == 16 && std::memcmp(type, kTrimChunk, 4) == 0)
            for (int k = 0; k < 4; ++k) trim[k] = png_get_uint_32(data + pos + 8 + 4 * k);
        if (std::memcmp(type, kCellChunk, 4) == 0) {
            // Points into the caller's bytes without copying, so data must stay valid until the
            // table is decoded at the end. If there are several, the last one wins.
            cells = data + pos + 8;
            cellBytes = len;
        }
        pos += 12 + static_cast<size_t>(len);
        // Bytes after the end chunk are not looked at.
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    std::string err;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, errorFn, warnFn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        if (png) png_destroy_read_struct(&png, nullptr, nullptr);
        error = format("Image: cannot decode '%s': out of memory", what.c_str());
        return false;
    }
    ReadState st{data, size, 0};
    // Declared ahead of setjmp so that a jump back does not skip its destructor.
    std::vector<png_bytep> rows;
    // Any png_error from here to the destroy call below lands in this branch, which frees libpng's
    // structures and empties the half-filled picture.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = format("Image: cannot decode '%s': %s", what.c_str(), err.c_str());
        _w = _h = 0;
        _data.clear();
        return false;
    }
    png_set_read_fn(png, &st, readFn);
#ifdef PNG_IGNORE_ADLER32
    if (!checkInflated) png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#else
    (void)checkInflated;
#endif
    // Bounds what compressed text and profile chunks may expand to.
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxAncillaryChunks);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w == 0 || h == 0 || w > static_cast<png_uint_32>(kMaxSide) || h > static_cast<png_uint_32>(kMaxSide)) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = format("Image: '%s' is %ux%u; the limit is %dx%d, refused", what.c_str(), w, h, kMaxSide, kMaxSide);
        return false;
    }
    int depth = png_get_bit_depth(png, info);
    int type = png_get_color_type(png, info);
    // These steps bring every colour type to four 8-bit channels: 16-bit samples are halved,
    // palettes and greys become RGB, and a transparency chunk becomes alpha. They must be set
    // before png_read_update_info.
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Only pictures with no alpha of either kind get the constant 255 as their fourth byte.
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After the update the row size is that of the converted pixels. The buffer below relies on
    // exactly four bytes each, so any other layout is an error.
    if (png_get_rowbytes(png, info) != w * 4) png_error(png, "unexpected row layout");
    _data.resize(static_cast<size_t>(w) * h * 4);
    rows.resize(h);
    // The rows point into _data, which must not be resized until reading has ended.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = &_data[static_cast<size_t>(y) * w * 4];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    _w = static_cast<int>(w);
    _h = static_cast<int>(h);
    const bool trusted = origin == Origin::CompiledAssets;
    // Taken from another file, the mark would make premultiplyAlpha() skip pixels on the file's
    // word alone.
    _premultiplied = marked && trusted;
    _opaque = opaque && trusted;
    _fullW = _w;
    _fullH = _h;
    // Without a cut chunk the trim values are all 0 and fail the test below, so the picture counts
    // as whole.
    _trimX = _trimY = 0;
    // A cut that does not hold the part is ignored: the part is the picture.
    if (trim[0] >= w && trim[1] >= h && trim[0] <= uint32_t(kMaxSide) && trim[1] <= uint32_t(kMaxSide) &&
        trim[2] <= trim[0] - w && trim[3] <= trim[1] - h) {
        // A 50x40 part of a 100x80 picture may sit at up to x 50, y 40. The sizes are compared
        // before the subtractions, which are unsigned and would wrap if the part were the larger.
        _fullW = static_cast<int>(trim[0]);
        _fullH = static_cast<int>(trim[1]);
        _trimX = static_cast<int>(trim[2]);
        _trimY = static_cast<int>(trim[3]);
    }
    // Believed, like the marks, only in compiled assets; a table that does not
    // fit is ignored: the picture is drawn whole.
    std::string why;
    if (cells && trusted && !decodeCellTable(cells, cellBytes, _fullW, _fullH, _cells, why))
        _note = format("Image: '%s' has a cell table that does not fit (%s); it is drawn whole", what.c_str(),
                       why.c_str());
    return true;
}

bool Image::initWithPngData(const uint8_t* data, size_t size, const std::string& what) {
    std::string error;
    if (decodePng(data, size, what, error)) return true;
    logWarning("%s", error.c_str());
    return false;
}

// rgba must hold w * h * 4 bytes; they are copied. Clears what an earlier decode left, so an old
// cut or cell table cannot be applied to the new pixels.
bool Image::initWithRawData(const uint8_t* rgba, int w, int h, bool premultiplied) {
    if (!rgba || w <= 0 || h <= 0) return false;
    _w = _fullW = w;
    _h = _fullH = h;
    _trimX = _trimY = 0;
    _opaque = false;
    _cells = CellTable();
    _note.clear();
    _data.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
    _premultiplied = premultiplied;
    return true;
}

void Image::premultiplyAlpha() {
    // Multiplying twice would darken the colours, so the flag makes a second call do nothing.
    if (_premultiplied) return;
    for (size_t i = 0; i + 3 < _data.size(); i += 4) {
        unsigned a = _data[i + 3];
        if (a == 255) continue;
        // Adding 127 rounds to the nearest value: colour 101 at alpha 128 gives 12928 + 127 =
        // 13055, and 13055 / 255 is 51, where plain division gives 50.
        _data[i] = static_cast<uint8_t>((_data[i] * a + 127) / 255);
        _data[i + 1] = static_cast<uint8_t>((_data[i + 1] * a + 127) / 255);
        _data[i + 2] = static_cast<uint8_t>((_data[i + 2] * a + 127) / 255);
    }
    _premultiplied = true;
}

// Pixels are written as they are held, so a premultiplied picture gives premultiplied colours in
// the file.
bool Image::encodePng(std::vector<uint8_t>& out, int compressionLevel, Rows filtering) const {
    out.clear();
    if (_w <= 0 || _h <= 0) return false;
    std::string err;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, errorFn, warnFn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(_h);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        logWarning("Image: PNG encoding failed: %s", err.c_str());
        // Chunks written before the error are already in out; clearing it keeps a caller from
        // using half a file.
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, writeFn, flushFn);
    png_set_IHDR(png, info, _w, _h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, compressionLevel);
    if (filtering == Rows::Unfiltered) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    for (int y = 0; y < _h; ++y) rows[y] = const_cast<png_bytep>(&_data[static_cast<size_t>(y) * _w * 4]);
    // libpng keeps this pointer, so rows must live until png_write_png is done.
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool Image::saveToPng(const std::string& path) const {
    std::vector<uint8_t> bytes;
    if (!encodePng(bytes)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes the buffered bytes and can fail on a full disk, so its result counts too. It
    // comes first in the expression so that the file is closed even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

bool Image::readPngSize(const std::string& fullPath, int& w, int& h) {
    std::vector<uint8_t> head;
    // 61 bytes cover the signature (8), the header chunk (25) and a cut chunk with its 16 bytes of
    // data (28), so the pixels need not be read.
    if (!readFile(fullPath, head, 61)) return false;
    const uint8_t* hdr = head.data();
    // 24 bytes reach the end of the height field, enough for a picture without a cut. w and h are
    // left untouched whenever this returns false.
    if (head.size() < 24 || png_sig_cmp(hdr, 0, 8) != 0 || std::memcmp(hdr + 12, "IHDR", 4) != 0) return false;
    auto be32 = [](const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; };
    uint32_t pw = be32(hdr + 16), ph = be32(hdr + 20);
    // A cut-out picture measures as the whole one (the same test as decoding).
    if (head.size() >= 61 && be32(hdr + 33) == 16 && std::memcmp(hdr + 37, kTrimChunk, 4) == 0) {
        uint32_t fw = be32(hdr + 41), fh = be32(hdr + 45), x = be32(hdr + 49), y = be32(hdr + 53);
        if (fw && fh && fw <= uint32_t(kMaxSide) && fh <= uint32_t(kMaxSide) && fw >= pw && fh >= ph &&
            x <= fw - pw && y <= fh - ph) {
            pw = fw;
            ph = fh;
        }
    }
    if (pw == 0 || ph == 0 || pw > uint32_t(kMaxSide) || ph > uint32_t(kMaxSide)) return false;
    w = static_cast<int>(pw);
    h = static_cast<int>(ph);
    return true;
}

}  // namespace pb
