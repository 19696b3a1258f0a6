#pragma once
// Process-wide cache of textures by resolved file path. A file that changed on
// disk since it was cached (modification time or size) is loaded afresh, so a
// picture rewritten under the same name (the capture file, downloads) is never
// served stale. Sprites retain their textures, so removing entries never
// invalidates what is on screen.
//
// Pictures named ahead of use (prefetch) are decoded on worker threads while
// the main thread goes on building; addImage then takes the decoded pixels
// (waiting for them, or decoding them itself when no worker has started yet)
// and uploads them. Loading stays synchronous: addImage returns the finished
// texture or null, exactly as without a prefetch.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/renderer/PictureDecoder.h"

namespace pb {

class Texture2D;

class TextureCache {
public:
    static TextureCache* getInstance();
    static void destroyInstance();

    // name is resolved through the search paths (absolute paths are used as
    // given). Null, with a log line, when the file is missing or unreadable.
    Texture2D* addImage(const std::string& name);
    // Starts decoding these pictures on worker threads, so that the addImage
    // calls that follow find them ready. Names already cached, already on
    // their way, or missing are skipped; failures are reported by addImage.
    void prefetch(const std::vector<std::string>& names);
    Texture2D* getTextureForKey(const std::string& name) const;
    void removeTexture(Texture2D* tex);
    void removeTextureForKey(const std::string& name);
    void removeAllTextures();
    // Empties the cache like removeAllTextures for every later lookup, but
    // keeps the textures aside until the end of the frame: a picture loaded
    // again before then (the next scene naming a picture the last one showed)
    // is taken back instead of decoded again. Scenes call this as they start.
    void retireAllTextures();
    // Drops the textures nothing else holds.
    void removeUnusedTextures();
    // Once a frame (the director, before drawing): releases what was retired
    // and not taken back, and uploads prefetched pictures already decoded.
    void endFrame();
    size_t size() const { return _entries.size(); }
    // The files loaded since the last call that the cache did not hold (in
    // order; for benchmarks and statistics).
    std::vector<std::string> takeLoadedFiles();

private:
    struct Entry {
        RefPtr<Texture2D> tex;
        int64_t mtimeNs = 0;
        int64_t bytes = -1;
    };
    std::string resolve(const std::string& name) const;
    Texture2D* finish(const std::string& full, const PictureDecoder::Stamp& stamp, PictureDecoder::Result& picture);
    void dropRetired();
    std::map<std::string, Entry> _entries;
    std::map<std::string, Entry> _retired;
    PictureDecoder _decoder;
    std::vector<std::string> _loaded;
};

}  // namespace pb
