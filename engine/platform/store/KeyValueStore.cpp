/*
 * Keeps all values in an in-memory map and passes each change to a backend. The first access opens
 * the store: openAt() picks the backend, loads everything into the map, and from then on reads are
 * answered from memory alone. Public calls take _mutex and the private helpers expect it held,
 * except set(), which locks for itself. Where both locks are needed, _mutex comes before
 * g_instanceMutex.
 */
#include "engine/platform/store/KeyValueStore.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "engine/base/Log.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/platform/store/null/MemoryStore.h"
#include "engine/platform/store/sqlite/SqliteStore.h"
#include "engine/platform/trace/Trace.h"

namespace pb {

namespace {
KeyValueStore* g_store = nullptr;
std::string g_backend = "sqlite";
std::mutex g_instanceMutex;
}  // namespace

KeyValueStore* KeyValueStore::getInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_store) g_store = new KeyValueStore();
    return g_store;
}

// Pointers from getInstance() dangle after this; the next getInstance() makes a new store that
// loads again on first use.
void KeyValueStore::destroyInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    delete g_store;
    g_store = nullptr;
}

bool KeyValueStore::useBackend(const std::string& name) {
    if (name != "null" && name != "memory" && name != "sqlite") {
        log("KeyValueStore: unknown backend \"%s\"", name.c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // "memory" is folded into "null" here, so openAt() has just two names to tell apart.
    g_backend = name == "sqlite" ? "sqlite" : "null";
    return true;
}

void KeyValueStore::setPath(const std::string& dir) {
    std::lock_guard<std::mutex> lock(_mutex);
    openAt(dir);
}

// Empty until the store has been opened, as this does not open it.
std::string KeyValueStore::getFilePath() const { return _file; }

bool KeyValueStore::removeFiles(const std::string& dir, std::string& why) {
    std::string base = dir;
    if (!base.empty() && base.back() != '/') base += '/';
    base += kFileName;
    bool ok = true;
    // Goes on after a failure so the other files are still tried; why then holds the last failure.
    // A file that does not exist counts as removed.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::string f = base + suffix;
        if (::unlink(f.c_str()) != 0 && errno != ENOENT) {
            why = f + ": " + std::strerror(errno);
            ok = false;
        }
    }
    return ok;
}

// Caller holds _mutex. Calling setPath() before any access keeps the default directory from being
// opened at all.
void KeyValueStore::ensureOpen() {
    if (!_opened) openAt(FileUtils::getInstance()->getWritablePath());
}

void KeyValueStore::openAt(const std::string& dir) {
    // The old backend is destroyed before the new one is made, so the two never hold the same file
    // at once.
    _backend.reset();
    _values.clear();
    std::string d = dir;
    if (!d.empty() && d.back() != '/') d += '/';
    _file = d + kFileName;
    std::string backend;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        backend = g_backend;
    }
    if (backend == "null") _backend = std::make_unique<MemoryStore>();
    else _backend = std::make_unique<SqliteStore>(_file);
    _backend->load(_values);
    _opened = true;
}

// Caller holds _mutex, and the pointer is good only while it does: a set() or reopen can change or
// drop the value.
const StoredValue* KeyValueStore::find(const std::string& key, StoreType type) {
    ensureOpen();
    auto it = _values.find(key);
    return it != _values.end() && it->second.type == type ? &it->second : nullptr;
}

void KeyValueStore::set(const std::string& key, StoredValue v) {
    if (Trace::enabled()) {
        auto e = Trace::event("store");
        e.str("key", key);
        switch (v.type) {
            case StoreType::Bool: e.str("type", "bool").boolean("value", v.i != 0); break;
            case StoreType::Int: e.str("type", "int").integer("value", v.i); break;
            case StoreType::String: e.str("type", "string").str("value", v.s); break;
        }
        e.emit();
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // Must come before the map is touched, since opening clears and refills it.
    ensureOpen();
    // Replaces value and type together: an integer set over a string makes string reads return
    // their default.
    auto& slot = _values[key];
    slot = std::move(v);
    // The map is updated first because put() is promised a full map with the new value in it.
    _backend->put(key, slot, _values);
}

// Ignores the type, so this can be true while a getter of another type still returns its default.
bool KeyValueStore::hasKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    ensureOpen();
    return _values.count(key) != 0;
}

bool KeyValueStore::getBoolForKey(const std::string& key, bool defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    const StoredValue* v = find(key, StoreType::Bool);
    return v ? v->i != 0 : defaultValue;
}

void KeyValueStore::setBoolForKey(const std::string& key, bool value) {
    set(key, StoredValue{StoreType::Bool, value ? 1 : 0, {}});
}

int KeyValueStore::getIntegerForKey(const std::string& key, int defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    const StoredValue* v = find(key, StoreType::Int);
    return v ? static_cast<int>(v->i) : defaultValue;
}

void KeyValueStore::setIntegerForKey(const std::string& key, int value) {
    set(key, StoredValue{StoreType::Int, value, {}});
}

std::string KeyValueStore::getStringForKey(const std::string& key, const std::string& defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    const StoredValue* v = find(key, StoreType::String);
    return v ? v->s : defaultValue;
}

void KeyValueStore::setStringForKey(const std::string& key, const std::string& value) {
    set(key, StoredValue{StoreType::String, 0, value});
}

}  // namespace pb
