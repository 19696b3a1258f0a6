#pragma once
// Persistent typed key-value store (bool, integer, string) in the writable
// directory, file "tinytown.sqlite". Each set is durable when it returns. A
// damaged file is moved aside with one diagnostic line and a fresh store is
// started, keeping every value that could still be read. Safe to call from any
// thread (one lock), though the game uses it from the main thread. A key read
// as another type than it was written with gives the default.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace pb {

enum class StoreType { Bool, Int, String };

struct StoredValue {
    StoreType type = StoreType::Int;
    int64_t i = 0;
    std::string s;
};

using StoreMap = std::map<std::string, StoredValue>;

// Where values live. The store keeps a full copy in memory; a backend only has
// to load everything once and persist each change.
class StoreBackend {
public:
    virtual ~StoreBackend() = default;
    // Fills out with every stored value.
    virtual void load(StoreMap& out) = 0;
    // Persists one value; all holds every value (new one included), for a
    // backend that must rebuild itself.
    virtual bool put(const std::string& key, const StoredValue& v, const StoreMap& all) = 0;
};

class KeyValueStore {
public:
    static constexpr const char* kFileName = "tinytown.sqlite";

    static KeyValueStore* getInstance();
    static void destroyInstance();
    // "sqlite" (default) or "null" (memory only, nothing persists; "memory" is
    // the same). Takes effect on the next open; false (keeping the current
    // choice) for any other name.
    [[nodiscard]] static bool useBackend(const std::string& name);

    // Directory of the store file; reopens there. Default: the writable path.
    void setPath(const std::string& dir);
    std::string getFilePath() const;

    bool getBoolForKey(const std::string& key, bool defaultValue = false);
    void setBoolForKey(const std::string& key, bool value);
    int getIntegerForKey(const std::string& key, int defaultValue = 0);
    void setIntegerForKey(const std::string& key, int value);
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");
    void setStringForKey(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key);

    // Deletes the store file of dir (and its -wal/-shm companions) while no
    // store is open there. False with the reason when one could not go.
    static bool removeFiles(const std::string& dir, std::string& why);

private:
    KeyValueStore() = default;
    void ensureOpen();
    void openAt(const std::string& dir);
    void set(const std::string& key, StoredValue v);
    const StoredValue* find(const std::string& key, StoreType type);

    std::mutex _mutex;
    bool _opened = false;
    std::string _file;
    StoreMap _values;
    std::unique_ptr<StoreBackend> _backend;
};

}  // namespace pb
