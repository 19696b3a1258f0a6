#include "engine/renderer/TextureCache.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/base/JobPool.h"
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

// One picture decoded ahead of use. Whoever claims it first (a worker, or the
// main thread when it needs the picture before any worker got to it) decodes.
struct TextureCache::Job {
    std::string path;
    int64_t mtimeNs = 0, bytes = 0;
    std::atomic<int> state{0};  // 0 waiting, 1 claimed, 2 done
    std::mutex mutex;
    std::condition_variable cv;
    Image image;
    bool ok = false;
    std::string error;

    bool claim() {
        int expected = 0;
        return state.compare_exchange_strong(expected, 1);
    }
    void run() {
        ok = image.decodeFile(path, error);
        if (ok) image.premultiplyAlpha();
        {
            std::lock_guard<std::mutex> lock(mutex);
            state.store(2);
        }
        cv.notify_all();
    }
    void wait() {
        if (claim()) {
            run();
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return state.load() == 2; });
    }
    bool done() const { return state.load() == 2; }
    // A job nobody wants any more: a worker that has not started skips it.
    void cancel() { claim(); }
};

Texture2D* TextureCache::finish(const std::string& full, const std::shared_ptr<Job>& job) {
    if (!job->ok) {
        logWarning("%s", job->error.c_str());
        return nullptr;
    }
    // Not autoreleased: the cache's reference is the only one, so
    // removeUnusedTextures can tell at once that nothing uses it.
    auto tex = RefPtr<Texture2D>::adopt(new Texture2D());
    if (!tex->initWithImage(job->image)) tex = nullptr;
    job->image = Image();  // the GL copy is the only one kept
    if (!tex) {
        logWarning("TextureCache: cannot make a texture of '%s'", full.c_str());
        return nullptr;
    }
    tex->setPath(full);
    Texture2D* out = tex.get();
    _entries[full] = Entry{std::move(tex), job->mtimeNs, job->bytes};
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
        std::shared_ptr<Job> job;
        auto j = _jobs.find(full);
        if (j != _jobs.end()) {
            job = j->second;
            _jobs.erase(j);
            if (job->mtimeNs != mt || job->bytes != bytes) {
                job->cancel();
                job.reset();
            }
        }
        if (job) {
            job->wait();
        } else {
            job = std::make_shared<Job>();
            job->path = full;
            job->mtimeNs = mt;
            job->bytes = bytes;
            job->run();
        }
        return finish(full, job);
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
        auto fresh = [&](const std::map<std::string, Entry>& m) {
            auto it = m.find(full);
            return it != m.end() && it->second.mtimeNs == mt && it->second.bytes == bytes;
        };
        if (fresh(_entries) || fresh(_retired)) continue;
        auto j = _jobs.find(full);
        if (j != _jobs.end()) {
            if (j->second->mtimeNs == mt && j->second->bytes == bytes) continue;
            j->second->cancel();
        }
        auto job = std::make_shared<Job>();
        job->path = full;
        job->mtimeNs = mt;
        job->bytes = bytes;
        _jobs[full] = job;
        JobPool::shared().post([job] {
            if (job->claim()) job->run();
        });
    }
}

void TextureCache::endFrame() {
    dropRetired();
    for (auto it = _jobs.begin(); it != _jobs.end();) {
        if (!it->second->done()) {
            ++it;
            continue;
        }
        auto job = it->second;
        std::string full = it->first;
        it = _jobs.erase(it);
        // Decoded ahead for a later use (a timeline's texture key): upload now,
        // while nothing waits for it. Failures are logged when it is asked for.
        if (job->ok && !_entries.count(full) && gl::hasContext()) finish(full, job);
    }
}

void TextureCache::dropRetired() { _retired.clear(); }

void TextureCache::retireAllTextures() {
    // An entry retired earlier under the same name is replaced (and released).
    for (auto& [k, e] : _entries) _retired[k] = std::move(e);
    _entries.clear();
    // Pictures the old scene asked for ahead: the new one names its own.
    for (auto& [k, job] : _jobs) job->cancel();
    _jobs.clear();
}

std::vector<std::string> TextureCache::takeLoadedFiles() {
    std::vector<std::string> out;
    out.swap(_loaded);
    return out;
}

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
    std::string full = _entries.count(name) || _retired.count(name) || _jobs.count(name) ? name : resolve(name);
    _entries.erase(full);
    _retired.erase(full);
    if (auto it = _jobs.find(full); it != _jobs.end()) {
        it->second->cancel();
        _jobs.erase(it);
    }
}

void TextureCache::removeAllTextures() {
    _entries.clear();
    dropRetired();
    for (auto& [k, job] : _jobs) job->cancel();
    _jobs.clear();
}

void TextureCache::removeUnusedTextures() {
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (it->second.tex->getReferenceCount() == 1) {
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace pb
