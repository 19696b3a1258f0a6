#pragma once
// Decoded RGBA8 pixels (top row first) and PNG encode/decode through libpng.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/renderer/CellMesh.h"

namespace pb {

class Image {
public:
    // Larger pictures are refused: they would not fit a phone's texture limit
    // and a downloaded file could otherwise ask for gigabytes.
    static constexpr int kMaxSide = 4096;
    // Bytes a decompressed text or profile chunk may take, and how many such
    // chunks a file may have.
    static constexpr size_t kMaxChunkBytes = 8000000;
    static constexpr int kMaxAncillaryChunks = 1000;
    // A private ancillary chunk the asset compiler adds to pictures whose
    // colours it has already multiplied by their alpha: loading a compiled
    // asset skips that step. Other pictures (downloads, captures) are
    // premultiplied on load, whatever they carry.
    static constexpr char kPremultipliedChunk[5] = "pmAL";
    // Set by the asset compiler on a picture with no transparent pixel
    // (believed only in compiled assets, like the chunk above).
    static constexpr char kOpaqueChunk[5] = "opAQ";
    // Right after the header: the picture is the cut-out part of a larger one
    // whose border was transparent: its whole width and height and where the
    // part's top-left corner sat (four big-endian 32-bit numbers).
    static constexpr char kTrimChunk[5] = "trIM";

    // Where a file comes from. Only the game's own compiled assets are
    // believed when they say they are premultiplied or opaque: a download or
    // any other outside file could say so falsely and would then blend wrongly.
    enum class Origin { Outside, CompiledAssets };
    // Under the asset root and outside the writable folder (downloads and
    // captures live there): one of the game's own compiled pictures.
    static Origin originOf(const std::string& fullPath);

    // Decodes a PNG file / PNG bytes into RGBA8. Logs and returns false on
    // anything unreadable or too large.
    [[nodiscard]] bool initWithFile(const std::string& fullPath, Origin origin = Origin::Outside);
    [[nodiscard]] bool initWithPngData(const uint8_t* data, size_t size, const std::string& what = "PNG data");
    // The same without a log line: the message goes to `error` (worker
    // threads decode this way and the main thread logs). origin says whether
    // the compiler's marks are believed; the game's own compiled pictures also
    // skip zlib's checksum of the inflated rows (a fifth of the decode), while
    // everything else (downloads, captures, data from elsewhere) is checked
    // whole.
    bool decodeFile(const std::string& fullPath, std::string& error, Origin origin = Origin::Outside);
    bool decodePng(const uint8_t* data, size_t size, const std::string& what, std::string& error,
                   Origin origin = Origin::Outside, bool checkInflated = true);
    // Copies w*h*4 bytes of RGBA8, top row first (no size limit: our own pixels).
    [[nodiscard]] bool initWithRawData(const uint8_t* rgba, int w, int h, bool premultiplied);

    int getWidth() const { return _w; }
    int getHeight() const { return _h; }
    const std::vector<uint8_t>& getData() const { return _data; }
    std::vector<uint8_t>& data() { return _data; }
    bool isPremultiplied() const { return _premultiplied; }
    bool isOpaque() const { return _opaque; }
    // A cut-out picture: the whole picture's size and the part's place in it
    // (for others the whole picture is the part itself).
    bool isTrimmed() const { return _fullW != _w || _fullH != _h; }
    int getFullWidth() const { return _fullW; }
    int getFullHeight() const { return _fullH; }
    int getTrimX() const { return _trimX; }
    int getTrimY() const { return _trimY; }
    // The compiler's table of the picture's cells (CellMesh.h); empty when the
    // file has none, is not a compiled asset, or has one that does not fit the
    // picture (see getNote()).
    const CellTable& getCells() const { return _cells; }
    // Why a part of the file was ignored (the picture itself decoded); empty
    // when nothing was. Decoding may run on a worker: the caller logs it.
    const std::string& getNote() const { return _note; }
    void premultiplyAlpha();
    // Pixel at (x, y), y counted from the top.
    const uint8_t* pixel(int x, int y) const { return &_data[(static_cast<size_t>(y) * _w + x) * 4]; }

    // RGBA8 PNG bytes of this image; zlib level 3 by default (captures are
    // made mid-game and must not stall long). Unfiltered rows decode about
    // twice as fast, and flat drawn art is no larger for it (the asset
    // compiler); filtered rows suit photographs such as captures.
    enum class Rows { Filtered, Unfiltered };
    bool encodePng(std::vector<uint8_t>& out, int compressionLevel = 3, Rows rows = Rows::Filtered) const;
    bool saveToPng(const std::string& path) const;

    // Reads only the header (the whole size of a cut-out picture); false for
    // files that are not PNG or too large.
    static bool readPngSize(const std::string& fullPath, int& w, int& h);

private:
    int _w = 0, _h = 0;
    int _fullW = 0, _fullH = 0, _trimX = 0, _trimY = 0;
    bool _premultiplied = false;
    bool _opaque = false;
    std::vector<uint8_t> _data;
    CellTable _cells;
    std::string _note;
};

}  // namespace pb
