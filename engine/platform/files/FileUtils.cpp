/*
 * Turns names into full paths, reads files, and writes them through a temporary file and a rename.
 * Reads by name go through fullPathForFilename(), which gives an empty string for a name that is
 * refused or not found, while readFile() takes its path as it is. Writes go through
 * resolveWritable(), which places them under the writable directory. The configured paths are
 * guarded by _mutex, which is not recursive, so a method releases it before calling another that
 * locks.
 */
#include "engine/platform/files/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "engine/base/Log.h"

namespace fs = std::filesystem;

namespace pb {

namespace {

// Worker threads read files through it too, and may be the first to ask.
std::atomic<FileUtils*> g_instance{nullptr};
std::mutex g_instanceMutex;

// An empty string stays empty: a slash would turn an unset root into "/".
std::string withSlash(std::string d) {
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

// Compares whole path components, so "a/../b" is caught while "a..b.png" passes.
bool hasDotDot(const std::string& name) {
    for (const auto& part : fs::path(name)) {
        if (part == "..") return true;
    }
    return false;
}

// True if the absolute path p lies in dir (both lexically normalised).
bool inside(const std::string& p, const std::string& dir) {
    if (dir.empty()) return false;
    std::string n = fs::path(p).lexically_normal().string();
    // The closing slash keeps "/data/application/x" from matching the directory "/data/app". The
    // directory itself does not count as inside.
    std::string d = withSlash(fs::path(dir).lexically_normal().string());
    return n.size() > d.size() && n.compare(0, d.size(), d) == 0;
}

bool isRegularFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Fixes a relative directory against the current one, so a later change of working directory does
// not move it. Empty stays empty, which callers read as "not set".
std::string absoluteDir(const std::string& dir) {
    if (dir.empty()) return "";
    std::error_code ec;
    fs::path p = fs::absolute(dir, ec);
    if (ec) return withSlash(dir);
    return withSlash(p.lexically_normal().string());
}

// An existing directory is no error. A failure is only logged here; a later write then reports its
// own.
void makeDirs(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) logWarning("FileUtils: cannot create directory %s: %s", dir.c_str(), ec.message().c_str());
}

}  // namespace

// Only names the directory and creates nothing. Relative values in the environment are passed
// over; the last resort carries the user id, so users sharing /tmp get different directories.
std::string FileUtils::defaultWritablePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return withSlash(xdg) + "tinytown/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return withSlash(home) + ".local/share/tinytown/";
    return "/tmp/tinytown-" + std::to_string(::getuid()) + "/";
}

FileUtils* FileUtils::getInstance() {
    // The usual call takes no lock: this acquire pairs with the release store below, so a thread
    // that sees the pointer also sees the finished object. The second load, under the mutex, stops
    // two first callers from both creating one.
    if (FileUtils* f = g_instance.load(std::memory_order_acquire)) return f;
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    FileUtils* f = g_instance.load(std::memory_order_relaxed);
    if (!f) {
        f = new FileUtils();
        g_instance.store(f, std::memory_order_release);
    }
    return f;
}

void FileUtils::destroyInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // Pointers handed out earlier dangle after this, so no thread may still be using the instance.
    // A second call deletes null, which does nothing.
    delete g_instance.exchange(nullptr);
}

FileUtils::FileUtils() = default;

void FileUtils::setAssetRoot(const std::string& dir) {
    std::lock_guard<std::mutex> lock(_mutex);
    _assetRoot = absoluteDir(dir);
}

std::string FileUtils::getAssetRoot() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _assetRoot;
}

bool FileUtils::isSafeRelativeName(const std::string& name) {
    return !name.empty() && name[0] != '/' && !hasDotDot(name);
}

void FileUtils::addSearchPath(const std::string& name) {
    if (!isSafeRelativeName(name)) {
        logWarning("FileUtils: refused search path \"%s\" (must stay inside the asset root)", name.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // With the slash added, "img" and "img/" are the same entry. A repeated path keeps its first
    // place, which matters because the search runs in order.
    std::string p = withSlash(name);
    for (const auto& s : _searchPaths)
        if (s == p) return;
    _searchPaths.push_back(p);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& names) {
    {
        // The lock ends with this block because addSearchPath() takes it again for each name.
        std::lock_guard<std::mutex> lock(_mutex);
        _searchPaths.clear();
    }
    for (const auto& n : names) addSearchPath(n);
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _searchPaths;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return "";
    std::string root, writable;
    std::vector<std::string> paths;
    {
        // Copies are taken so that the disk is searched without the lock, and so that
        // getWritablePath() below can take it.
        std::lock_guard<std::mutex> lock(_mutex);
        root = _assetRoot;
        paths = _searchPaths;
        writable = _writablePath;
    }
    if (hasDotDot(name)) {
        logWarning("FileUtils: refused \"%s\" (\"..\" is not allowed)", name.c_str());
        return "";
    }
    if (name[0] == '/') {
        if (writable.empty()) writable = getWritablePath();
        // An unset root stands for the working directory.
        std::string rootAbs = root.empty() ? absoluteDir(".") : root;
        if (!inside(name, rootAbs) && !inside(name, writable)) {
            logWarning("FileUtils: refused \"%s\" (outside the asset root and the writable directory)",
                name.c_str());
            return "";
        }
        return isRegularFile(name) ? name : "";
    }
    // The root itself comes first, then the search paths in order. With root "/app/" and search
    // path "img/", "a.png" is tried as "/app/a.png" and then "/app/img/a.png".
    std::string direct = root + name;
    if (isRegularFile(direct)) return direct;
    for (const auto& sp : paths) {
        std::string p = root + sp + name;
        if (isRegularFile(p)) return p;
    }
    return "";
}

bool FileUtils::isAssetPath(const std::string& fullPath) const {
    if (fullPath.empty()) return false;
    std::string root, writable;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        root = _assetRoot;
        writable = _writablePath;
    }
    // Not made here: only compared.
    if (writable.empty()) writable = defaultWritablePath();
    // With no root set, fullPathForFilename() can return a relative path, so it is made absolute
    // before the comparison.
    const std::string abs = fullPath[0] == '/' ? fullPath : absoluteDir(".") + fullPath;
    // Asked first, so a writable directory lying within the asset root does not count as assets.
    if (inside(abs, writable)) return false;
    return inside(abs, root.empty() ? absoluteDir(".") : root);
}

bool FileUtils::isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& name) const {
    std::vector<uint8_t> out;
    std::string path = fullPathForFilename(name);
    // A missing file and an empty one both give an empty result; isFileExist() tells them apart.
    if (path.empty()) return out;
    readFile(path, out);
    return out;
}

bool FileUtils::readFile(const std::string& fullPath, std::vector<uint8_t>& out, size_t maxBytes) const {
    out.clear();
    std::FILE* f = std::fopen(fullPath.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    // Each read is capped by what maxBytes leaves: with 100000 the first asks for 65536 bytes and
    // the second for 34464. A longer file is cut there and still returns true. After a read error,
    // out may hold the part already read.
    while (out.size() < maxBytes && (n = std::fread(buf, 1, std::min(sizeof buf, maxBytes - out.size()), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string FileUtils::getStringFromFile(const std::string& name) const {
    auto d = getDataFromFile(name);
    return std::string(d.begin(), d.end());
}

std::string FileUtils::getWritablePath() const {
    std::string p;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The default is chosen and created on first need, so calling setWritablePath() earlier
        // avoids creating it.
        if (_writablePath.empty()) {
            _writablePath = defaultWritablePath();
            makeDirs(_writablePath);
        }
        p = _writablePath;
    }
    return p;
}

void FileUtils::setWritablePath(const std::string& dir) {
    std::string d = absoluteDir(dir);
    // An empty argument leaves the current directory in place.
    if (d.empty()) return;
    makeDirs(d);
    std::lock_guard<std::mutex> lock(_mutex);
    _writablePath = d;
}

std::string FileUtils::resolveWritable(const std::string& path) const {
    std::string writable = getWritablePath();
    if (path.empty() || hasDotDot(path)) return "";
    if (path[0] == '/') return inside(path, writable) ? path : "";
    return writable + path;
}

bool FileUtils::writeDataToFile(const std::vector<uint8_t>& data, const std::string& path) const {
    return writeBytes(reinterpret_cast<const char*>(data.data()), data.size(), path);
}

bool FileUtils::writeDataToFile(const std::vector<uint8_t>& data, const std::string& path, std::string& error) const {
    return writeBytes(reinterpret_cast<const char*>(data.data()), data.size(), path, &error);
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& path) const {
    return writeBytes(data.data(), data.size(), path);
}

bool FileUtils::writeBytes(const char* data, size_t n, const std::string& path, std::string* error) const {
    // A caller that passes error gets the message there and nothing is logged; otherwise it
    // becomes a warning.
    auto fail = [error](const std::string& msg) {
        if (error) *error = msg;
        else logWarning("%s", msg.c_str());
        return false;
    };
    std::string target = resolveWritable(path);
    if (target.empty()) return fail("FileUtils: refused to write \"" + path + "\" (outside the writable directory)");
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    // The temporary file sits beside the target because rename() works only within one filesystem.
    // Process id and random number keep simultaneous writers on separate files.
    std::string tmp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("FileUtils: cannot write " + target + ": " + std::strerror(errno));
    size_t done = 0;
    bool ok = true;
    // write() may take only part of the data, so the loop goes on from done, and a call
    // interrupted by a signal is repeated. With n of 0 the loop is skipped and an empty file
    // results.
    while (done < n) {
        ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) { ok = false; break; }
        done += static_cast<size_t>(w);
    }
    // The data is flushed before the rename, so that a crash does not leave the target's name on
    // unwritten contents.
    if (ok && ::fsync(fd) != 0) ok = false;
    // Closed even after a failed write, or the descriptor would leak.
    if (::close(fd) != 0) ok = false;
    // The rename replaces the target in one step: readers see the old file or the complete new
    // one, and a failure before it leaves the old file untouched.
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        // Built before unlink(), which may change errno.
        std::string msg = "FileUtils: cannot write " + target + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(msg);
    }
    return true;
}

}  // namespace pb
