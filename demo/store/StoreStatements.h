#pragma once

// The store's database as its files share it: the application id and tables, the stamp's place in the header, how
// long a lock beside is waited for, what an error says of the file, and the statements run on the connection.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>

#include "demo/store/StateStore.h"

namespace demo::store {

// The database's application id in its header ("KMDS"): a file of another program is no state of the demo's.
inline constexpr int kApplicationId = 0x4B4D4453;
// Where SQLite keeps the user version in the database's header: the store's stamp.
inline constexpr sqlite3_int64 kStampOffset = 60;
// A stamp is a count of the transactions committed, which goes on from run to run (its low 20 bits, counted round),
// under the tag of the run that committed it (the 11 bits above, never 0, drawn at each start and unlike the tag of
// the stamp it found): a database put back and written on again by another run never holds a stamp it held before.
inline constexpr std::uint32_t kStampCountBits = 20;
inline constexpr std::uint32_t kStampCountMask = (1u << kStampCountBits) - 1;
inline constexpr std::uint32_t kStampTags = 1u << 11;
inline std::uint32_t stampTag(std::uint32_t stamp) {
    return stamp >> kStampCountBits;
}
// The stamp `n` transactions after `base` under its tag.
inline std::uint32_t stampAfter(std::uint32_t base, std::uint32_t n) {
    return (base & ~kStampCountMask) | ((base + n) & kStampCountMask);
}
// Whether the transaction stamped `after` is the one right after the one stamped `before` (by any run).
inline bool followsDirectly(std::uint32_t before, std::uint32_t after) {
    return (after & kStampCountMask) == ((before + 1) & kStampCountMask);
}
// How long a start waits for another connection's lock (a person's sqlite3 beside the demo), and a change while the
// servers run (every request waits for the store's lock meanwhile).
inline constexpr int kBusyMilliseconds = 5000;
inline constexpr int kRunBusyMilliseconds = 200;

// The tables of the demo's state.
inline constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS snapshot(id INTEGER PRIMARY KEY CHECK (id = 1), text TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS changes(id INTEGER PRIMARY KEY, change TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS uploads(seq INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, file TEXT NOT NULL);";

// Whether SQLite's result says the file's content is at fault (no database, a damaged page), not the disk or a lock.
inline bool contentFault(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A statement's steps, for one that is run once (at start) or prepared once (Prepared).
struct Steps {
    sqlite3_stmt* statement = nullptr;
    bool owned = false;
    int last = SQLITE_OK;
    Steps(sqlite3* db, const char* sql) : owned(true) {
        last = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    }
    explicit Steps(sqlite3_stmt* prepared) : statement(prepared) { last = prepared ? SQLITE_OK : SQLITE_ERROR; }
    ~Steps() {
        if (owned) {
            sqlite3_finalize(statement);
        } else if (statement) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    }
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;
    explicit operator bool() const { return statement != nullptr; }
    void text(int at, const std::string& value) {
        sqlite3_bind_text(statement, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    void integer(int at, std::int64_t value) { sqlite3_bind_int64(statement, at, value); }
    // The next row; false at the end or on an error (last: SQLITE_DONE at the end).
    bool row() {
        last = statement ? sqlite3_step(statement) : last;
        return last == SQLITE_ROW;
    }
    // Runs it to its end; whether it got there.
    bool done() {
        while (row()) {
        }
        return last == SQLITE_DONE;
    }
    std::string column(int at) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, at));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, at))) : "";
    }
    std::int64_t columnInteger(int at) const { return sqlite3_column_int64(statement, at); }
};

} // namespace demo::store

namespace demo {

// The connection's statements, each prepared once (as SQLite's documentation advises for statements run again and
// again) and finalized with the connection.
class StateStore::Prepared {
public:
    explicit Prepared(sqlite3* db) : mDb(db) {}
    ~Prepared() {
        for (auto& [sql, statement] : mStatements) {
            sqlite3_finalize(statement);
        }
    }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    sqlite3_stmt* operator()(const char* sql) {
        auto [at, fresh] = mStatements.try_emplace(sql, nullptr);
        if (fresh && sqlite3_prepare_v3(mDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &at->second, nullptr) != SQLITE_OK) {
            sqlite3_finalize(at->second);
            mStatements.erase(at);
            return nullptr;
        }
        sqlite3_reset(at->second);
        sqlite3_clear_bindings(at->second);
        return at->second;
    }

private:
    sqlite3* mDb;
    std::map<std::string, sqlite3_stmt*> mStatements;
};

} // namespace demo
