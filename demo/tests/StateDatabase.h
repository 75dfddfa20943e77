#pragma once

// The demo's state database as a test reads and writes it beside the servers, as a person's sqlite3 would.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "demo/servers/DemoServers.h"
#include "demo/store/StateStore.h"
#include "platform/foundation/FileUtil.h"

namespace demotest {

// Puts a state file's text where the next start takes it in: as the state file of an earlier version, with no
// database beside it.
inline bool putFormerState(const std::string& database, const std::string& text) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        ::unlink((database + suffix).c_str());
    }
    return pf::FileUtil::writeFileAtomically(demo::StateStore::formerStatePath(database), text);
}

// The database holding the state file's text, as a start takes it in.
inline bool putState(const std::string& database, const std::string& text) {
    if (!putFormerState(database, text)) {
        return false;
    }
    demo::DemoServers taking(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, database);
    return taking.loadError().empty() && taking.setAsidePath().empty();
}

// Copies the database, as sqlite3's .backup does (while the servers run, too).
inline bool backUp(const std::string& from, const std::string& to) {
    sqlite3* source = nullptr;
    sqlite3* copy = nullptr;
    bool done = false;
    if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_open_v2(to.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        if (sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main")) {
            done = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            done = sqlite3_backup_finish(backup) == SQLITE_OK && done;
        }
    }
    sqlite3_close_v2(copy);
    sqlite3_close_v2(source);
    return done;
}

// The database's snapshot: the state file's text of the state as last folded.
inline std::optional<std::string> snapshotIn(const std::string& database) {
    sqlite3* db = nullptr;
    std::optional<std::string> text;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT text FROM snapshot WHERE id = 1", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return text;
}

// Runs the statement on the database as a person's sqlite3 does; false when it fails.
inline bool runSql(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    const bool done = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return done;
}

// Writes the bytes over the file in place (the same file, emptied first), as `cp` does.
inline bool writeInPlace(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const bool written = fd >= 0 && pf::FileUtil::writeAll(fd, bytes);
    if (fd >= 0) {
        ::close(fd);
    }
    return written;
}

} // namespace demotest
