/*
 * Turns the bytes of a binary layout file into checked records, and supplies the easing curves
 * that keys name. Decoding first checks the header, then that each section lies inside the file,
 * and only then reads strings, nodes, animations, keys and tracks. That order matters: the raw
 * reads do no bounds checks, string references need the string count, and tracks look into keys
 * already decoded. The first problem found ends decoding with a message and a null result. Easing
 * is a separate pure function of progress.
 */
#include "engine/layout/LayoutFile.h"

#include <cmath>
#include <cstring>

namespace pb::layout {
namespace {

// Record sizes in bytes, used both for the bounds checks and as strides. The fixed field offsets
// in decode must stay within them: the last node field starts at 76 and takes 4 bytes, which fills
// the 80.
constexpr size_t kHeaderSize = 72;
constexpr size_t kNodeSize = 80;
constexpr size_t kAnimSize = 12;
constexpr size_t kTrackSize = 16;
constexpr size_t kKeySize = 20;

// Little-endian reads from a buffer whose bounds the caller has checked.
inline uint32_t u32(const uint8_t* p) {
    // Assembled byte by byte, so the result depends on neither the host's byte order nor the
    // pointer's alignment. Bytes 10 27 00 00 (hex) give 0x2710, which is 10000.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int32_t i32(const uint8_t* p) { return int32_t(u32(p)); }
inline float f32(const uint8_t* p) {
    uint32_t b = u32(p);
    float f;
    // Copies the bit pattern; reading the integer through a float pointer would break the aliasing
    // rules.
    std::memcpy(&f, &b, 4);
    return f;
}

// Bounds checks and error reporting for one decode call. It only borrows the buffer and the error
// string, so both must outlive it; the error string may be null.
struct Reader {
    const std::vector<uint8_t>& data;
    std::string* error;

    bool fail(const std::string& msg, size_t offset) {
        if (error) *error = msg + " at offset " + std::to_string(offset);
        return false;
    }
    // A section of count records of `size` bytes at `offset`, inside the file and aligned.
    bool section(const char* what, uint32_t offset, uint32_t count, size_t size, size_t headerField) {
        // An empty section is accepted whatever its offset, since nothing will be read from it.
        if (count == 0) return true;
        if (offset % 4 != 0) return fail(std::string(what) + " section is not 4-byte aligned", headerField);
        // Computed in 64 bits because a 32-bit product could wrap and pass: 60,000,000 records of
        // 80 bytes are 4,800,000,000, which would wrap to 505,032,704.
        uint64_t end = uint64_t(offset) + uint64_t(count) * size;
        // A section may end exactly at the end of the file but may not start inside the header.
        // Errors report the header field that holds the offset, not the offset itself.
        if (offset < kHeaderSize || end > data.size())
            return fail(std::string(what) + " section (" + std::to_string(count) + " records) lies outside the file",
                        headerField);
        return true;
    }
};

bool finite(std::initializer_list<float> vs) {
    for (float v : vs)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

// Takes over the bytes. On failure it returns null and, if error is given, sets it to the reason
// and file position; on success error is left untouched.
std::shared_ptr<const LayoutFile> decode(std::vector<uint8_t> bytes, const std::string& fileName,
                                         std::string* error) {
    auto file = std::make_shared<LayoutFile>();
    file->fileName = fileName;
    file->bytes = std::move(bytes);
    // Refers to the buffer after the move, so file->bytes must not be resized while d and p are in
    // use.
    const std::vector<uint8_t>& d = file->bytes;
    Reader rd{d, error};
    const uint8_t* p = d.data();

    // Must come before any header read, as those use fixed offsets without further checks.
    if (d.size() < kHeaderSize) {
        rd.fail("file is " + std::to_string(d.size()) + " bytes, shorter than the header", d.size());
        return nullptr;
    }
    if (std::memcmp(p, "PBLY", 4) != 0) {
        rd.fail("not a layout file (bad magic)", 0);
        return nullptr;
    }
    // Only the major version decides; the minor one is read just for the message.
    if (u16(p + 4) != kMajorVersion) {
        rd.fail("unsupported version " + std::to_string(u16(p + 4)) + "." + std::to_string(u16(p + 6)), 4);
        return nullptr;
    }
    uint32_t fileSize = u32(p + 8);
    // Must match exactly, so a cut-off file and one with extra bytes at the end are both refused.
    if (fileSize != d.size()) {
        rd.fail("truncated or padded: header says " + std::to_string(fileSize) + " bytes, file has " +
                    std::to_string(d.size()), 8);
        return nullptr;
    }
    file->fps = u32(p + 12);
    file->duration = u32(p + 16);
    if (file->fps == 0 || file->fps > 1000) {
        rd.fail("bad frame rate " + std::to_string(file->fps), 12);
        return nullptr;
    }
    // Frames are ints everywhere after loading; a day at 60 fps is far beyond any timeline.
    if (file->duration > kMaxDuration) {
        rd.fail("timeline of " + std::to_string(file->duration) + " frames is too long", 16);
        return nullptr;
    }
    uint32_t strCount = u32(p + 20), strIndex = u32(p + 24), strData = u32(p + 28), strDataSize = u32(p + 32);
    uint32_t nodeCount = u32(p + 36), nodeOff = u32(p + 40);
    uint32_t animCount = u32(p + 44), animOff = u32(p + 48);
    uint32_t trackCount = u32(p + 52), trackOff = u32(p + 56);
    uint32_t keyCount = u32(p + 60), keyOff = u32(p + 64);

    if (!rd.section("string index", strIndex, strCount, 8, 24)) return nullptr;
    // Counted in single bytes, hence a record size of 1, yet the block must still start on a
    // 4-byte boundary.
    if (strDataSize > 0 && !rd.section("string data", strData, strDataSize, 1, 28)) return nullptr;
    if (nodeCount == 0) {
        rd.fail("no nodes", 36);
        return nullptr;
    }
    if (!rd.section("node", nodeOff, nodeCount, kNodeSize, 40)) return nullptr;
    if (!rd.section("animation", animOff, animCount, kAnimSize, 48)) return nullptr;
    if (!rd.section("track", trackOff, trackCount, kTrackSize, 56)) return nullptr;
    if (!rd.section("key", keyOff, keyCount, kKeySize, 64)) return nullptr;

    // Strings: each inside the data block and followed by its zero byte.
    file->strings.reserve(strCount);
    for (uint32_t i = 0; i < strCount; ++i) {
        const size_t at = size_t(strIndex) + 8u * i;
        uint32_t off = u32(p + at), len = u32(p + at + 4);
        // The extra 1 is the terminator, which makes the s[len] read below valid. With 12 bytes of
        // data, offset 8 and length 3 reach exactly 12 and pass; length 4 reaches 13 and fails.
        // The 64-bit sum cannot wrap.
        if (uint64_t(off) + len + 1 > strDataSize) {
            rd.fail("string " + std::to_string(i) + " runs outside the string data", at);
            return nullptr;
        }
        const uint8_t* s = p + strData + off;
        if (s[len] != 0) {
            rd.fail("string " + std::to_string(i) + " is not zero-terminated", at);
            return nullptr;
        }
        file->strings.emplace_back(reinterpret_cast<const char*>(s), len);
    }
    // True when an index can be used on the string table, or is kNone where a missing string is
    // allowed.
    auto strOk = [&](uint32_t idx, bool allowNone) { return (allowNone && idx == kNone) || idx < strCount; };

    file->nodes.resize(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i) {
        const size_t at = size_t(nodeOff) + kNodeSize * i;
        const uint8_t* q = p + at;
        NodeRecord& n = file->nodes[i];
        uint8_t kind = q[0];
        // Checked before the cast, with Embed taken as the highest kind. A kind numbered above it
        // needs this limit moved.
        if (kind > uint8_t(NodeKind::Embed)) {
            rd.fail("node " + std::to_string(i) + " has unknown kind " + std::to_string(kind), at);
            return nullptr;
        }
        n.kind = NodeKind(kind);
        n.flags = q[1];
        n.parent = i32(q + 4);
        // Node 0 is the sole root and parents come before their children, which rules out cycles
        // and lets a single forward pass build the tree. Node 3 may have parent 0, 1 or 2, but not
        // 3 or 4.
        if ((i == 0 && n.parent != -1) || (i > 0 && (n.parent < 0 || uint32_t(n.parent) >= i))) {
            rd.fail("node " + std::to_string(i) + " has bad parent " + std::to_string(n.parent), at + 4);
            return nullptr;
        }
        n.name = u32(q + 8);
        n.tag = i32(q + 12);
        n.x = f32(q + 16); n.y = f32(q + 20);
        n.anchorX = f32(q + 24); n.anchorY = f32(q + 28);
        n.width = f32(q + 32); n.height = f32(q + 36);
        n.scaleX = f32(q + 40); n.scaleY = f32(q + 44);
        n.rotation = f32(q + 48);
        n.r = q[52]; n.g = q[53]; n.b = q[54]; n.opacity = q[55];
        n.localZ = i32(q + 56);
        n.resource = u32(q + 60);
        n.rectX = f32(q + 64); n.rectY = f32(q + 68); n.rectW = f32(q + 72); n.rectH = f32(q + 76);
        if (!strOk(n.name, true) || !strOk(n.resource, true)) {
            rd.fail("node " + std::to_string(i) + " refers to a missing string", at + 8);
            return nullptr;
        }
        // A plain Node may lack a resource. For other kinds this check and the one above together
        // guarantee a valid string index.
        if (n.kind != NodeKind::Node && n.resource == kNone) {
            rd.fail("node " + std::to_string(i) + " needs a file name", at + 60);
            return nullptr;
        }
        // The rect numbers must be finite even when the node does not flag a rect; their sign
        // matters only when it does.
        if (!finite({n.x, n.y, n.anchorX, n.anchorY, n.width, n.height, n.scaleX, n.scaleY, n.rotation, n.rectX,
                     n.rectY, n.rectW, n.rectH})) {
            rd.fail("node " + std::to_string(i) + " has a number that is not finite", at + 16);
            return nullptr;
        }
        if ((n.flags & kHasRect) && (n.rectW < 0 || n.rectH < 0)) {
            rd.fail("node " + std::to_string(i) + " has a negative texture rect", at + 64);
            return nullptr;
        }
    }

    file->animations.resize(animCount);
    for (uint32_t i = 0; i < animCount; ++i) {
        const size_t at = size_t(animOff) + kAnimSize * i;
        AnimationRecord& a = file->animations[i];
        a.name = u32(p + at);
        a.start = u32(p + at + 4);
        a.end = u32(p + at + 8);
        if (!strOk(a.name, false)) {
            rd.fail("animation " + std::to_string(i) + " refers to a missing string", at);
            return nullptr;
        }
        // The end frame is inclusive: with a duration of 60 the last usable frame is 59. Start may
        // equal end, giving a single frame.
        if (a.start > a.end || a.end >= file->duration) {
            rd.fail("animation " + std::to_string(i) + " has bad frames " + std::to_string(a.start) + ".." +
                        std::to_string(a.end),
                    at + 4);
            return nullptr;
        }
    }

    // Keys are decoded before tracks because the track checks read their frames and values.
    file->keys.resize(keyCount);
    for (uint32_t i = 0; i < keyCount; ++i) {
        const size_t at = size_t(keyOff) + kKeySize * i;
        KeyRecord& k = file->keys[i];
        k.frame = u32(p + at);
        uint8_t ease = p[at + 4];
        if (ease >= uint8_t(Ease::Count)) {
            rd.fail("key " + std::to_string(i) + " has unknown ease " + std::to_string(ease), at + 4);
            return nullptr;
        }
        k.ease = Ease(ease);
        // Text index and first number share the same four bytes. Only the track's property tells
        // which one is meant, so both are stored here and the right one is checked in the track
        // loop.
        k.text = u32(p + at + 8);
        k.v[0] = f32(p + at + 8); k.v[1] = f32(p + at + 12); k.v[2] = f32(p + at + 16);
        if (k.frame >= file->duration) {
            rd.fail("key " + std::to_string(i) + " lies past the end of the timeline", at);
            return nullptr;
        }
    }

    file->tracks.resize(trackCount);
    for (uint32_t i = 0; i < trackCount; ++i) {
        const size_t at = size_t(trackOff) + kTrackSize * i;
        TrackRecord& t = file->tracks[i];
        t.path = u32(p + at);
        uint8_t prop = p[at + 4];
        t.firstKey = u32(p + at + 8);
        t.keyCount = u32(p + at + 12);
        if (!strOk(t.path, false)) {
            rd.fail("track " + std::to_string(i) + " refers to a missing string", at);
            return nullptr;
        }
        if (prop >= uint8_t(Property::Count)) {
            rd.fail("track " + std::to_string(i) + " has unknown property " + std::to_string(prop), at + 4);
            return nullptr;
        }
        t.property = Property(prop);
        // A track needs at least one key. The 64-bit sum also proves that firstKey + keyCount fits
        // in 32 bits, so the loop bound below cannot wrap.
        if (t.keyCount == 0 || uint64_t(t.firstKey) + t.keyCount > keyCount) {
            rd.fail("track " + std::to_string(i) + " has keys outside the key section", at + 8);
            return nullptr;
        }
        for (uint32_t k = t.firstKey; k < t.firstKey + t.keyCount; ++k) {
            const KeyRecord& key = file->keys[k];
            const size_t kat = size_t(keyOff) + kKeySize * k;
            // Frames must strictly increase within a track, so neighbouring keys are never zero
            // frames apart. Frames 0, 10, 10 fail at the third key. The first key is not compared,
            // as the one before it may belong to another track.
            if (k > t.firstKey && key.frame <= file->keys[k - 1].frame) {
                rd.fail("track " + std::to_string(i) + " has keys out of order", kat);
                return nullptr;
            }
            // Texture keys hold a string index, whose bits need not form a finite float, so the
            // number check applies to the other properties only.
            if (t.property == Property::Texture) {
                if (!strOk(key.text, false)) {
                    rd.fail("texture key " + std::to_string(k) + " refers to a missing string", kat + 8);
                    return nullptr;
                }
            } else if (!finite({key.v[0], key.v[1], key.v[2]})) {
                rd.fail("key " + std::to_string(k) + " has a value that is not finite", kat + 8);
                return nullptr;
            }
        }
    }
    return file;
}

// Maps progress t, normally 0 to 1, to eased progress. Curves other than Step run from 0 to 1, but
// the Back and Elastic ones leave that range on the way, so callers must accept values outside it.
float applyEase(Ease e, float t) {
    constexpr float kBack = 1.70158f;
    constexpr float kPiF = 3.14159265358979f;
    switch (e) {
        case Ease::Linear: return t;
        // Stays 0 even at t = 1, so the starting value holds for the whole span.
        case Ease::Step: return 0.0f;
        case Ease::SineIn: return 1.0f - std::cos(t * kPiF / 2);
        case Ease::SineOut: return std::sin(t * kPiF / 2);
        case Ease::SineInOut: return -0.5f * (std::cos(kPiF * t) - 1.0f);
        case Ease::QuadIn: return t * t;
        case Ease::QuadOut: return 1.0f - (1.0f - t) * (1.0f - t);
        // Two mirrored halves that meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
        case Ease::QuadInOut: return t < 0.5f ? 2 * t * t : 1.0f - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::CubicIn: return t * t * t;
        case Ease::CubicOut: return 1.0f - std::pow(1.0f - t, 3.0f);
        case Ease::CubicInOut: return t < 0.5f ? 4 * t * t * t : 1.0f - std::pow(-2 * t + 2, 3.0f) / 2;
        // Dips below zero first: t = 0.5 gives about -0.088. BackOut mirrors it, giving about
        // 1.088 there.
        case Ease::BackIn: return (kBack + 1) * t * t * t - kBack * t * t;
        case Ease::BackOut: {
            float u = t - 1.0f;
            return 1.0f + (kBack + 1) * u * u * u + kBack * u * u;
        }
        case Ease::BackInOut: {
            const float c = kBack * 1.525f;
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c + 1) * 2 * t - c)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c + 1) * (t * 2 - 2) + c) + 2) / 2;
        }
        case Ease::BounceOut: {
            // Four parabolas with the same curvature; each branch shifts t to the centre of its
            // arc and adds that arc's lowest value. For t = 0.5 the second applies: t becomes
            // about -0.045, and the result is 0.0156 + 0.75, about 0.766.
            const float n = 7.5625f, d = 2.75f;
            if (t < 1 / d) return n * t * t;
            if (t < 2 / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
            if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
            t -= 2.625f / d;
            return n * t * t + 0.984375f;
        }
        case Ease::ElasticOut:
            if (t <= 0) return 0;
            // Makes the end exact, since the formula alone gives about 1.0005 at t = 1.
            if (t >= 1) return 1;
            return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPiF / 3)) + 1;
        case Ease::Count: break;
    }
    // Reached for Count or a value outside the enum, which then acts as linear.
    return t;
}

}  // namespace pb::layout
