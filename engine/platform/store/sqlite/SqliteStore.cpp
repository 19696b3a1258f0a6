/*
 * Keeps typed key/value pairs in one SQLite table, and leaves them to memory alone when the file
 * cannot be used. load() has to come first: through openDb() it opens and checks the file and
 * prepares the upsert that put() runs. A damaged file goes through moveAside() and then
 * startFresh(), which fills a new file from rows held in memory; a put() that runs into damage
 * takes the same path. A file that cannot be opened sets _memoryOnly, and from then on put()
 * returns false without touching the disk.
 */
#include "engine/platform/store/sqlite/SqliteStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "engine/base/Log.h"

namespace pb {

namespace {

// Extended result codes keep the primary code in their low byte, so the mask lets one test cover
// the variants: SQLITE_CORRUPT_INDEX is 779, and 779 & 0xFF is 11, SQLITE_CORRUPT.
bool isDamage(int rc) {
    int primary = rc & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// These numbers are stored in the type column and read back by openDb(), so changing one would
// make existing files load with the wrong types.
int typeCode(StoreType t) {
    switch (t) {
        case StoreType::Bool: return 0;
        case StoreType::Int: return 1;
        case StoreType::String: return 2;
    }
    return 1;
}

}  // namespace

SqliteStore::SqliteStore(std::string file) : _file(std::move(file)) {}

SqliteStore::~SqliteStore() {
    if (_db) {
        // Fold the write-ahead log back into the file and empty it, so a
        // closed store is one file.
        sqlite3_exec(_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    closeDb();
    // put() has already logged the first failure, so a single one needs no summary. The count
    // printed includes that first one.
    if (_failedWrites > 1)
        logWarning("KeyValueStore: %d writes to %s failed in this run", _failedWrites, _file.c_str());
}

// The statement is finalized before its connection, since sqlite3_close_v2 keeps a connection
// alive while statements on it remain. Both pointers are nulled, so a second call does nothing.
void SqliteStore::closeDb() {
    if (_upsert) sqlite3_finalize(_upsert);
    _upsert = nullptr;
    if (_db) sqlite3_close_v2(_db);
    _db = nullptr;
}

// Opens the file and reads every row into salvage. Damaged: the file is not a
// sound database (rows read before the damage are kept in salvage). Failed: it
// could not be opened at all (permissions, disk, lock), which is no reason to
// move it.
SqliteStore::OpenResult SqliteStore::openDb(StoreMap* salvage, std::string& why) {
    // NOMUTEX leaves the connection without a lock of its own, so calls into one store must not
    // overlap. When opening fails, _db is left as it is and the caller has to run closeDb().
    int rc = sqlite3_open_v2(_file.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    auto fail = [&](int code) {
        why = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(code);
        return isDamage(code) ? OpenResult::Damaged : OpenResult::Failed;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(_db, 1);
    sqlite3_busy_timeout(_db, 2000);
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        // A small store: checkpoint often and cut the log back after each
        // checkpoint, so it never grows past a few pages on disk.
        "PRAGMA wal_autocheckpoint=32;"
        "PRAGMA journal_size_limit=131072;"
        "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);";
    // SQLite reads the file lazily, so a file that is no database usually passes the open call and
    // is first noticed here.
    if ((rc = sqlite3_exec(_db, setup, nullptr, nullptr, nullptr)) != SQLITE_OK) return fail(rc);

    sqlite3_stmt* st = nullptr;
    if ((rc = sqlite3_prepare_v2(_db, "SELECT key, type, value FROM kv", -1, &st, nullptr)) != SQLITE_OK)
        return fail(rc);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char* k = sqlite3_column_text(st, 0);
        if (!k) continue;
        StoredValue v;
        int t = sqlite3_column_int(st, 1);
        if (t == 0) v.type = StoreType::Bool;
        else if (t == 2) v.type = StoreType::String;
        else v.type = StoreType::Int;
        if (v.type == StoreType::String) {
            // The text is fetched before its byte count, so that the count is for the UTF-8 form.
            // A NULL value gives an empty string of length 0.
            const unsigned char* s = sqlite3_column_text(st, 2);
            v.s.assign(s ? reinterpret_cast<const char*>(s) : "", sqlite3_column_bytes(st, 2));
        } else {
            v.i = sqlite3_column_int64(st, 2);
        }
        // Each row is handed over as soon as it is read, so an error further on still leaves the
        // earlier ones in salvage.
        if (salvage) (*salvage)[reinterpret_cast<const char*>(k)] = std::move(v);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return fail(rc);

    // A table scan can miss damage in pages it never read (free list, index).
    if ((rc = sqlite3_prepare_v2(_db, "PRAGMA quick_check", -1, &st, nullptr)) != SQLITE_OK) return fail(rc);
    // A sound file answers with the single row "ok"; otherwise the first row describes a problem
    // and becomes the reason given in the log.
    rc = sqlite3_step(st);
    std::string verdict = rc == SQLITE_ROW && sqlite3_column_text(st, 0)
                              ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                              : "";
    sqlite3_finalize(st);
    if (verdict != "ok") {
        why = verdict.empty() ? sqlite3_errmsg(_db) : verdict;
        return OpenResult::Damaged;
    }

    rc = sqlite3_prepare_v2(_db,
                            "INSERT INTO kv(key, type, value) VALUES(?1, ?2, ?3) "
                            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                            -1, &_upsert, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    return OpenResult::Ok;
}

void SqliteStore::moveAside(const std::string& why) {
    // The connection must be gone before its files are renamed or deleted under it.
    closeDb();
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::string aside = _file + ".damaged-" + stamp + "-" + std::to_string(::getpid());
    bool moved = std::rename(_file.c_str(), aside.c_str()) == 0;
    // SQLite finds the log and its index by the database's name, so these must leave together with
    // the main file. A log left behind would sit beside the fresh store of the same name.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::string side = _file + suffix;
        if (moved) std::rename(side.c_str(), (aside + suffix).c_str());
        else ::unlink(side.c_str());
    }
    // If the rename failed, the file is deleted instead; otherwise startFresh() would open the
    // same damaged file again.
    if (!moved) ::unlink(_file.c_str());
    logWarning("KeyValueStore: store file %s is damaged (%s); %s, starting a fresh store", _file.c_str(), why.c_str(),
        moved ? ("moved to " + aside).c_str() : "removed it");
}

bool SqliteStore::startFresh(const StoreMap& keep) {
    std::string why;
    if (openDb(nullptr, why) != OpenResult::Ok) {
        logWarning("KeyValueStore: cannot start a store at %s (%s); values are kept in memory only", _file.c_str(),
            why.c_str());
        closeDb();
        _memoryOnly = true;
        return false;
    }
    // One transaction around the rows means one sync at the commit instead of one for each row.
    sqlite3_exec(_db, "BEGIN", nullptr, nullptr, nullptr);
    int rc = SQLITE_OK;
    for (const auto& [k, v] : keep) writeOne(k, v, rc);
    sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
    return true;
}

void SqliteStore::load(StoreMap& out) {
    std::string why;
    StoreMap rows;
    OpenResult r = openDb(&rows, why);
    if (r == OpenResult::Ok) {
        out = std::move(rows);
        return;
    }
    if (r == OpenResult::Failed) {
        logWarning("KeyValueStore: cannot open %s (%s); values are kept in memory only", _file.c_str(), why.c_str());
        closeDb();
        _memoryOnly = true;
        return;
    }
    moveAside(why);
    // Copied, not moved, because startFresh() still has to write these rows.
    out = rows;
    // On failure it has said so and keeps the values in memory.
    (void)startFresh(rows);
}

// The statement must be reset before new values can be bound to it. The reset after the step ends
// the write, and rc is taken before that so the caller can tell damage from other failures.
bool SqliteStore::writeOne(const std::string& key, const StoredValue& v, int& rc) {
    sqlite3_reset(_upsert);
    sqlite3_bind_text(_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(_upsert, 2, typeCode(v.type));
    if (v.type == StoreType::String)
        sqlite3_bind_text(_upsert, 3, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_int64(_upsert, 3, v.i);
    rc = sqlite3_step(_upsert);
    sqlite3_reset(_upsert);
    return rc == SQLITE_DONE;
}

// After damage the fresh file is filled from all alone, so all must already hold the new value for
// key.
bool SqliteStore::put(const std::string& key, const StoredValue& v, const StoreMap& all) {
    if (_memoryOnly || !_db) return false;
    int rc = SQLITE_OK;
    if (writeOne(key, v, rc)) return true;
    if (isDamage(rc)) {
        moveAside(sqlite3_errstr(rc));
        return startFresh(all);
    }
    // A store that cannot be written usually fails every write: say so once,
    // count the rest (summed up when the store closes).
    if (++_failedWrites == 1)
        logWarning("KeyValueStore: cannot write \"%s\" (%s); values are kept for this run only (later failures are counted)",
                   key.c_str(), sqlite3_errstr(rc));
    return false;
}

int SqliteStore::synchronousSetting() const {
    if (!_db) return -1;
    sqlite3_stmt* st = nullptr;
    int level = -1;
    if (sqlite3_prepare_v2(_db, "PRAGMA synchronous;", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        level = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return level;
}

}  // namespace pb
