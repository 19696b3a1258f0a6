#pragma once
// The decoded form of a ".csb" layout file (docs/layout-format.md): string
// table, node records in tree order, animations, tracks and keys. decode()
// checks every offset, count and reference before anything is built, so the
// loader and the timeline can index without further checks.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pb::layout {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint16_t kMajorVersion = 1;
// Longest timeline a file may have, in frames (24 h at 60 fps).
constexpr uint32_t kMaxDuration = 24u * 3600u * 60u;
constexpr int kMaxEmbedDepth = 16;

enum class NodeKind : uint8_t { Node = 0, Sprite = 1, Particle = 2, Embed = 3 };
enum NodeFlags : uint8_t { kVisible = 1, kHasRect = 2, kCascadeOpacity = 4, kCascadeColor = 8 };
enum class Property : uint8_t { Position = 0, Scale, Rotation, Opacity, Visible, Color, Texture, ZOrder, Count };
enum class Ease : uint8_t {
    Linear = 0, Step, SineIn, SineOut, SineInOut, QuadIn, QuadOut, QuadInOut, CubicIn, CubicOut,
    CubicInOut, BackIn, BackOut, BackInOut, BounceOut, ElasticOut, Count
};

struct NodeRecord {
    NodeKind kind;
    uint8_t flags;
    int32_t parent;
    uint32_t name;
    int32_t tag;
    float x, y, anchorX, anchorY, width, height, scaleX, scaleY, rotation;
    uint8_t r, g, b, opacity;
    int32_t localZ;
    uint32_t resource;
    float rectX, rectY, rectW, rectH;
};

struct AnimationRecord {
    uint32_t name;
    uint32_t start, end;
};

struct TrackRecord {
    uint32_t path;
    Property property;
    uint32_t firstKey, keyCount;
};

struct KeyRecord {
    uint32_t frame;
    Ease ease;
    float v[3];
    uint32_t text;  // texture keys: the image's string index
};

struct LayoutFile {
    std::string fileName;
    uint32_t fps = 60;
    uint32_t duration = 0;  // at most kMaxDuration
    std::vector<uint8_t> bytes;  // owns the string data
    std::vector<std::string_view> strings;
    std::vector<NodeRecord> nodes;
    std::vector<AnimationRecord> animations;
    std::vector<TrackRecord> tracks;
    std::vector<KeyRecord> keys;

    std::string_view str(uint32_t i) const { return i == kNone ? std::string_view() : strings[i]; }
};

// Decodes a whole file. On failure returns null and sets *error to
// "MESSAGE at offset N" (the caller adds the file name).
std::shared_ptr<const LayoutFile> decode(std::vector<uint8_t> bytes, const std::string& fileName,
                                         std::string* error);

// Eased progress t in [0, 1] -> [0, 1] (back and elastic overshoot).
float applyEase(Ease e, float t);

}  // namespace pb::layout
