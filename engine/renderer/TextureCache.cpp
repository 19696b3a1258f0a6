/*
 * Hands out one shared texture per resolved path, checked against the file's modification time and
 * size at each addImage. That call looks in the live entries, then in the retired ones, and only
 * then turns to the decoder, whose pictures finish makes into textures. retireAllTextures moves
 * the live entries aside, and addImage can move them back until endFrame releases the rest.
 * Returned pointers are not retained for the caller.
 */
#include "engine/renderer/TextureCache.h"

#include <sys/stat.h>

#include "engine/base/Log.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/renderer/GL.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"

namespace pb {

static TextureCache* g_cache = nullptr;

TextureCache* TextureCache::getInstance() {
    if (!g_cache) g_cache = new TextureCache();
    return g_cache;
}

void TextureCache::destroyInstance() {
    if (!g_cache) return;
    g_cache->removeAllTextures();
    delete g_cache;
    g_cache = nullptr;
}

std::string TextureCache::resolve(const std::string& name) const {
    if (name.empty()) return {};
    std::string full = FileUtils::getInstance()->fullPathForFilename(name);
    return full;
}

// Reads the stamp that tells a cached file from a rewritten one. Directories and other non-regular
// files count as missing. Seconds and nanoseconds are joined in one number: 2 s and 500 ns give
// 2000000500.
static bool statFile(const std::string& path, int64_t& mtimeNs, int64_t& bytes) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    bytes = static_cast<int64_t>(st.st_size);
    return true;
}

// Uploads a decoded picture and files it under its path, with the stamp read before decoding was
// asked for. A file rewritten in the meantime therefore mismatches at the next addImage and is
// loaded again.
Texture2D* TextureCache::finish(const std::string& full, const PictureDecoder::Stamp& stamp,
                                PictureDecoder::Result& picture) {
    if (!picture.ok) {
        logWarning("%s", picture.error.c_str());
        return nullptr;
    }
    // Not autoreleased: the cache's reference is the only one, so
    // removeUnusedTextures can tell at once that nothing uses it.
    auto tex = RefPtr<Texture2D>::adopt(new Texture2D());
    if (!tex->initWithImage(picture.image)) tex = nullptr;
    picture.image = Image();  // the GL copy is the only one kept
    if (!tex) {
        logWarning("TextureCache: cannot make a texture of '%s'", full.c_str());
        return nullptr;
    }
    tex->setPath(full);
    // Taken before the move below, which leaves tex empty.
    Texture2D* out = tex.get();
    _entries[full] = Entry{std::move(tex), stamp.mtimeNs, stamp.bytes};
    _loaded.push_back(full);
    return out;
}

Texture2D* TextureCache::addImage(const std::string& name) {
    std::string full = resolve(name);
    if (full.empty()) {
        logWarning("TextureCache: image '%s' not found", name.c_str());
        return nullptr;
    }
    int64_t mt = 0, bytes = 0;
    if (!statFile(full, mt, bytes)) {
        logWarning("TextureCache: image '%s' not found", name.c_str());
        return nullptr;
    }
    auto it = _entries.find(full);
    if (it != _entries.end()) {
        if (it->second.mtimeNs == mt && it->second.bytes == bytes) return it->second.tex.get();
        _entries.erase(it);
    }
    auto old = _retired.find(full);
    if (old != _retired.end()) {
        // Moved out before the erase, which destroys the map's element. With a matching stamp it
        // becomes a live entry again and is listed as loaded; otherwise e drops its reference at
        // the end of this block.
        Entry e = std::move(old->second);
        _retired.erase(old);
        if (e.mtimeNs == mt && e.bytes == bytes) {
            Texture2D* tex = e.tex.get();
            _entries[full] = std::move(e);
            _loaded.push_back(full);
            return tex;
        }
    }
    if (gl::hasContext()) {
        const PictureDecoder::Stamp stamp{mt, bytes};
        PictureDecoder::Result picture = _decoder.take(full, stamp, Image::originOf(full));
        return finish(full, stamp, picture);
    }
    // Logic-only run: the size is all anyone can use.
    int w = 0, h = 0;
    if (!Image::readPngSize(full, w, h)) {
        logWarning("TextureCache: '%s' is not a usable PNG (unreadable or larger than %dx%d)", full.c_str(), Image::kMaxSide,
            Image::kMaxSide);
        return nullptr;
    }
    auto tex = RefPtr<Texture2D>::adopt(new Texture2D());
    if (!tex->initPlaceholder(w, h)) {
        logWarning("TextureCache: cannot make a texture of '%s'", full.c_str());
        return nullptr;
    }
    tex->setPath(full);
    Texture2D* out = tex.get();
    _entries[full] = Entry{std::move(tex), mt, bytes};
    _loaded.push_back(full);
    return out;
}

void TextureCache::prefetch(const std::vector<std::string>& names) {
    if (!gl::hasContext()) return;
    for (const auto& name : names) {
        std::string full = resolve(name);
        int64_t mt = 0, bytes = 0;
        if (full.empty() || !statFile(full, mt, bytes)) continue;
        // Retired entries count too, since addImage takes a matching one back without decoding. An
        // entry with an outdated stamp does not, so its replacement is decoded ahead.
        auto fresh = [&](const std::map<std::string, Entry>& m) {
            auto it = m.find(full);
            return it != m.end() && it->second.mtimeNs == mt && it->second.bytes == bytes;
        };
        if (fresh(_entries) || fresh(_retired)) continue;
        _decoder.start(full, PictureDecoder::Stamp{mt, bytes}, Image::originOf(full));
    }
}

// A decoded picture whose path is live by now is passed over, so finish does not replace a texture
// that addImage may already have handed out.
void TextureCache::endFrame() {
    dropRetired();
    // Decoded ahead for a later use (a timeline's texture key): upload now,
    // while nothing waits for it. Failures are logged when it is asked for.
    for (auto& done : _decoder.takeFinished())
        if (done.result.ok && !_entries.count(done.path) && gl::hasContext()) finish(done.path, done.stamp, done.result);
}

void TextureCache::dropRetired() { _retired.clear(); }

// Entries from several calls within one frame gather in _retired. getTextureForKey and
// removeUnusedTextures do not see them, as both look at live entries alone.
void TextureCache::retireAllTextures() {
    // An entry retired earlier under the same name is replaced (and released).
    for (auto& [k, e] : _entries) _retired[k] = std::move(e);
    _entries.clear();
    // Pictures the old scene asked for ahead: the new one names its own.
    _decoder.cancelAll();
}

std::vector<std::string> TextureCache::takeLoadedFiles() {
    std::vector<std::string> out;
    out.swap(_loaded);
    return out;
}

// Does not check the file, so a picture rewritten since is still returned as it was cached. The
// name is first tried as a key, which spares resolving a path that is already full.
Texture2D* TextureCache::getTextureForKey(const std::string& name) const {
    auto it = _entries.find(name);
    if (it == _entries.end()) it = _entries.find(resolve(name));
    return it == _entries.end() ? nullptr : it->second.tex.get();
}

void TextureCache::removeTexture(Texture2D* tex) {
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        if (it->second.tex == tex) {
            _entries.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& name) {
    // A name known as a key is used as it stands, so an entry can be removed by its full path even
    // if that no longer resolves.
    std::string full = _entries.count(name) || _retired.count(name) || _decoder.has(name) ? name : resolve(name);
    _entries.erase(full);
    _retired.erase(full);
    _decoder.cancel(full);
}

void TextureCache::removeAllTextures() {
    _entries.clear();
    dropRetired();
    _decoder.cancelAll();
}

void TextureCache::removeUnusedTextures() {
    for (auto it = _entries.begin(); it != _entries.end();) {
        // A count of 1 is the cache's own reference. erase returns the next position, so the loop
        // goes on with a valid iterator.
        if (it->second.tex->getReferenceCount() == 1) {
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace pb
