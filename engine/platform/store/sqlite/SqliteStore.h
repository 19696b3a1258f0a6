#pragma once
#include <string>

#include "engine/platform/store/KeyValueStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pb {

// SQLite in WAL mode with full sync: a committed set survives a crash of the
// process or the machine. Closing checkpoints and truncates the log.
class SqliteStore : public StoreBackend {
public:
    explicit SqliteStore(std::string file);
    ~SqliteStore() override;
    void load(StoreMap& out) override;
    bool put(const std::string& key, const StoredValue& v, const StoreMap& all) override;
    // The connection's PRAGMA synchronous (2: FULL), -1 when not open.
    int synchronousSetting() const;

private:
    enum class OpenResult { Ok, Damaged, Failed };
    OpenResult openDb(StoreMap* salvage, std::string& why);
    void closeDb();
    void moveAside(const std::string& why);
    [[nodiscard]] bool startFresh(const StoreMap& keep);
    bool writeOne(const std::string& key, const StoredValue& v, int& rc);

    std::string _file;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _upsert = nullptr;
    bool _memoryOnly = false;
    int _failedWrites = 0;
};

}  // namespace pb
