/*
 * Collects nodes, animation ranges and keyframe tracks in public vectors, then turns them into one
 * little-endian binary image. bytes() encodes each kind of record into its own buffer while str()
 * gathers the texts those records refer to, so the string sections can be built only afterwards.
 * The buffers are then joined behind a 72-byte header holding their counts and offsets. Nothing is
 * validated on the way.
 */
#pragma once
// Writes ".csb" files for tests, straight from the documented byte layout
// (docs/layout-format.md), independent of the Python compiler.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tt::test {

class CsbWriter {
public:
    // Tests fill this with designated initialisers, which must follow declaration order, so moving
    // a field breaks them.
    struct NodeDef {
        uint8_t kind = 0;  // 0 node, 1 sprite, 2 particle, 3 embed
        // Index of the parent in nodes; -1 is written as 0xFFFFFFFF and is what a root carries.
        int parent = -1;
        std::string name;
        int tag = -1;
        float x = 0, y = 0, ax = 0, ay = 0, w = 0, h = 0, sx = 1, sy = 1, rot = 0;
        uint8_t r = 255, g = 255, b = 255, opacity = 255;
        bool visible = true;
        int z = 0;
        std::string resource{};
        bool hasRect = false;
        float rect[4] = {0, 0, 0, 0};
    };
    // v holds the values of ordinary properties; text is written only for tracks whose prop is 6.
    struct Key {
        uint32_t frame;
        uint8_t ease;
        float v[3];
        std::string text;
    };
    struct Track {
        std::string path;
        uint8_t prop;
        std::vector<Key> keys;
    };

    // Returns the node's index.
    int node(NodeDef d) { nodes.push_back(std::move(d)); return int(nodes.size()) - 1; }
    void animation(const std::string& name, uint32_t start, uint32_t end) { anims.push_back({name, start, end}); }
    // Use the returned reference at once: the next track() call may reallocate the vector and
    // leave it dangling.
    Track& track(const std::string& path, uint8_t prop) { tracks.push_back({path, prop, {}}); return tracks.back(); }
    static Key key(uint32_t frame, float a, float b = 0, float c = 0, uint8_t ease = 0) { return {frame, ease, {a, b, c}, {}}; }
    static Key tex(uint32_t frame, const std::string& file) { return {frame, 1, {0, 0, 0}, file}; }

    std::vector<uint8_t> bytes() {
        // Starting with an empty table makes repeated calls number the strings identically.
        strings.clear();
        index.clear();
        std::vector<uint8_t> nodeB, animB, trackB, keyB;
        for (const auto& n : nodes) {
            u8(nodeB, n.kind);
            u8(nodeB, uint8_t((n.visible ? 1 : 0) | (n.hasRect ? 2 : 0)));
            u16(nodeB, 0);
            u32(nodeB, uint32_t(n.parent));
            u32(nodeB, str(n.name));
            u32(nodeB, uint32_t(n.tag));
            for (float f : {n.x, n.y, n.ax, n.ay, n.w, n.h, n.sx, n.sy, n.rot}) f32(nodeB, f);
            u8(nodeB, n.r); u8(nodeB, n.g); u8(nodeB, n.b); u8(nodeB, n.opacity);
            u32(nodeB, uint32_t(n.z));
            u32(nodeB, n.resource.empty() ? 0xFFFFFFFFu : str(n.resource));
            for (float f : n.rect) f32(nodeB, f);
        }
        uint32_t duration = 0;
        for (const auto& a : anims) {
            u32(animB, str(a.name)); u32(animB, a.start); u32(animB, a.end);
            // The end frame is part of the range, so an animation from 0 to 30 gives a duration of
            // 31.
            duration = std::max(duration, a.end + 1);
        }
        // Keys of all tracks share one section, so each track stores its first key's index: with
        // tracks of 2 and 1 keys, the second starts at 2.
        uint32_t nkeys = 0;
        for (const auto& t : tracks) {
            u32(trackB, str(t.path)); u8(trackB, t.prop); u8(trackB, 0); u16(trackB, 0);
            u32(trackB, nkeys); u32(trackB, uint32_t(t.keys.size()));
            for (const auto& k : t.keys) {
                u32(keyB, k.frame); u8(keyB, k.ease); u8(keyB, 0); u16(keyB, 0);
                // The string index takes the first of the three value words and zeros fill the
                // others, keeping every key 20 bytes long.
                if (t.prop == 6) { u32(keyB, str(k.text)); f32(keyB, 0); f32(keyB, 0); }
                else for (float f : k.v) f32(keyB, f);
                duration = std::max(duration, k.frame + 1);
                ++nkeys;
            }
        }
        std::vector<uint8_t> sidx, sdat;
        // Lengths leave out the terminating zero but offsets count it: "root" then "panel" start
        // at 0 and 5.
        for (const auto& s : strings) {
            u32(sidx, uint32_t(sdat.size())); u32(sidx, uint32_t(s.size()));
            sdat.insert(sdat.end(), s.begin(), s.end());
            sdat.push_back(0);
        }
        while (sdat.size() % 4) sdat.push_back(0);
        // Header size: 8 bytes of magic and version, then sixteen 32-bit fields.
        uint32_t off = 72;
        uint32_t oSidx = off; off += uint32_t(sidx.size());
        uint32_t oSdat = off; off += uint32_t(sdat.size());
        uint32_t oNode = off; off += uint32_t(nodeB.size());
        uint32_t oAnim = off; off += uint32_t(animB.size());
        uint32_t oTrack = off; off += uint32_t(trackB.size());
        uint32_t oKey = off; off += uint32_t(keyB.size());
        std::vector<uint8_t> out = {'P', 'B', 'L', 'Y'};
        u16(out, 1); u16(out, 0);
        for (uint32_t v : {off, 60u, duration, uint32_t(strings.size()), oSidx, oSdat, uint32_t(sdat.size()),
                           uint32_t(nodes.size()), oNode, uint32_t(anims.size()), oAnim, uint32_t(tracks.size()),
                           oTrack, nkeys, oKey, 0u})
            u32(out, v);
        // This order must match the one in which the offsets were handed out above.
        for (auto* part : {&sidx, &sdat, &nodeB, &animB, &trackB, &keyB}) out.insert(out.end(), part->begin(), part->end());
        return out;
    }

    void save(const std::string& path) {
        auto b = bytes();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }

    std::vector<NodeDef> nodes;
    struct Anim { std::string name; uint32_t start, end; };
    std::vector<Anim> anims;
    std::vector<Track> tracks;

private:
    // Returns the index of s, adding it on first use, so equal texts share one entry.
    uint32_t str(const std::string& s) {
        auto it = index.find(s);
        if (it != index.end()) return it->second;
        index[s] = uint32_t(strings.size());
        strings.push_back(s);
        return uint32_t(strings.size() - 1);
    }
    static void u8(std::vector<uint8_t>& o, uint8_t v) { o.push_back(v); }
    static void u16(std::vector<uint8_t>& o, uint16_t v) { o.push_back(uint8_t(v)); o.push_back(uint8_t(v >> 8)); }
    static void u32(std::vector<uint8_t>& o, uint32_t v) { for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i))); }
    static void f32(std::vector<uint8_t>& o, float f) { uint32_t v; std::memcpy(&v, &f, 4); u32(o, v); }

    std::vector<std::string> strings;
    std::map<std::string, uint32_t> index;
};

}  // namespace tt::test
