#pragma once
// Process-wide cache of textures by resolved file path. A file that changed on
// disk since it was cached (modification time or size) is loaded afresh, so a
// picture rewritten under the same name (the capture file, downloads) is never
// served stale. Sprites retain their textures, so removing entries never
// invalidates what is on screen.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pb {

class Texture2D;

class TextureCache {
public:
    static TextureCache* getInstance();
    static void destroyInstance();

    // name is resolved through the search paths (absolute paths are used as
    // given). Null, with a log line, when the file is missing or unreadable.
    Texture2D* addImage(const std::string& name);
    Texture2D* getTextureForKey(const std::string& name) const;
    void removeTexture(Texture2D* tex);
    void removeTextureForKey(const std::string& name);
    void removeAllTextures();
    // Drops the textures nothing else holds.
    void removeUnusedTextures();
    size_t size() const { return _entries.size(); }
    // The files loaded since the last call that the cache did not hold (in
    // order; for benchmarks and statistics).
    std::vector<std::string> takeLoadedFiles();

private:
    struct Entry {
        Texture2D* tex = nullptr;
        int64_t mtimeNs = 0;
        int64_t bytes = -1;
    };
    std::string resolve(const std::string& name) const;
    std::map<std::string, Entry> _entries;
    std::vector<std::string> _decoded;
};

}  // namespace pb
