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

static bool statFile(const std::string& path, int64_t& mtimeNs, int64_t& bytes) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    bytes = static_cast<int64_t>(st.st_size);
    return true;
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
        if (it->second.mtimeNs == mt && it->second.bytes == bytes) return it->second.tex;
        it->second.tex->release();
        _entries.erase(it);
    }
    Texture2D* tex = nullptr;
    if (gl::hasContext()) {
        Image img;
        if (!img.initWithFile(full)) return nullptr;
        img.premultiplyAlpha();
        // Not autoreleased: the cache's reference is the only one, so
        // removeUnusedTextures can tell at once that nothing uses it.
        tex = new Texture2D();
        if (!tex->initWithImage(img)) PB_SAFE_RELEASE_NULL(tex);
    } else {
        // Logic-only run: the size is all anyone can use.
        int w = 0, h = 0;
        if (!Image::readPngSize(full, w, h)) {
            logWarning("TextureCache: '%s' is not a usable PNG (unreadable or larger than %dx%d)", full.c_str(),
                Image::kMaxSide, Image::kMaxSide);
            return nullptr;
        }
        tex = new Texture2D();
        if (!tex->initPlaceholder(w, h)) PB_SAFE_RELEASE_NULL(tex);
    }
    if (!tex) {
        logWarning("TextureCache: cannot make a texture of '%s'", full.c_str());
        return nullptr;
    }
    tex->setPath(full);
    _entries[full] = Entry{tex, mt, bytes};
    return tex;
}

Texture2D* TextureCache::getTextureForKey(const std::string& name) const {
    auto it = _entries.find(name);
    if (it == _entries.end()) it = _entries.find(resolve(name));
    return it == _entries.end() ? nullptr : it->second.tex;
}

void TextureCache::removeTexture(Texture2D* tex) {
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        if (it->second.tex == tex) {
            tex->release();
            _entries.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& name) {
    auto it = _entries.find(name);
    if (it == _entries.end()) it = _entries.find(resolve(name));
    if (it == _entries.end()) return;
    it->second.tex->release();
    _entries.erase(it);
}

void TextureCache::removeAllTextures() {
    for (auto& [k, e] : _entries) e.tex->release();
    _entries.clear();
}

void TextureCache::removeUnusedTextures() {
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (it->second.tex->getReferenceCount() == 1) {
            it->second.tex->release();
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace pb
