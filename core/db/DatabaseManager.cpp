#include "core/db/DatabaseManager.h"

#include "core/db/BaseTable.h"
#include "core/db/DBAccessor.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UniqueFd.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// First-time settings of a new file, in the order they run.
const char* const kFirstTimeSettings[] = {
    "PRAGMA page_size = 32768",  "PRAGMA page_count = 8;",    "PRAGMA max_page_count = 1073741823;",
    "PRAGMA cache_size = 2000;", "PRAGMA synchronous = OFF;", "PRAGMA foreign_keys = OFF;",
};

bool createEmptyFileIfMissing(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        return true;
    }
    return pf::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)).valid();
}

// A text value quoted for a string literal of SQL.
std::string quotedLiteral(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}

} // namespace

DatabaseManager::DatabaseManager() {
    mTableList.reserve(10);
}

DatabaseManager::~DatabaseManager() {
    if (!closeDatabase()) {
        // Still busy: let SQLite release the connection once its last statement or handle goes.
        sqlite3_close_v2(mDatabase);
    }
}

std::string DatabaseManager::databaseName() {
    return std::string();
}

void DatabaseManager::addTableMgr() {}

sqlite3* DatabaseManager::setupDatabase() {
    if (mDatabase != nullptr) {
        return mDatabase;
    }
    const std::string path = pf::Paths::homeDirectory() + "/Library/" + databaseName();
    if (!createEmptyFileIfMissing(path)) {
        return nullptr;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        // A handle is made even when the open fails; it must still be released.
        sqlite3_close(db);
        return nullptr;
    }
    mDatabase = db;
    initDatabase();
    return mDatabase;
}

void DatabaseManager::initDatabase() {
    if (mDatabase == nullptr) {
        return;
    }
    // The list is filled anew for every opening, so that each table is visited once.
    mTableList.clear();
    addTableMgr();
    mDBAccessor = std::make_shared<DBAccessor>(mDatabase);

    const int32_t version = mDBAccessor->getIntValue("PRAGMA user_version", {});
    if (version == 0) {
        for (const char* setting : kFirstTimeSettings) {
            mDBAccessor->executeSQL(setting);
        }
    }
    for (const auto& table : mTableList) {
        const std::string name = table->tableName();
        if (version > 1) {
            if (!tableExisted(name)) {
                table->createTable(name);
            }
        } else if (version == 0 || version == 1) {
            if (tableExisted(name)) {
                table->upgradeTable(version);
            } else {
                table->createTable(name);
            }
        }
    }
    if (version == 0 || version == 1) {
        mDBAccessor->executeSQL("PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";");
    }
    tablesDidOpen();
}

void DatabaseManager::tablesDidOpen() {}

bool DatabaseManager::closeDatabase() {
    if (mDatabase == nullptr) {
        return true;
    }
    int result = sqlite3_close(mDatabase);
    if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
        ::usleep(20);
        // Statements left open keep the connection busy: finalize them all and try once more.
        while (sqlite3_stmt* stmt = sqlite3_next_stmt(mDatabase, nullptr)) {
            sqlite3_finalize(stmt);
        }
        result = sqlite3_close(mDatabase);
    }
    if (result != SQLITE_OK) {
        return false;
    }
    mDBAccessor.reset();
    mDatabase = nullptr;
    return true;
}

void DatabaseManager::clearDatabase() {
    for (const auto& table : mTableList) {
        table->clearTable();
    }
}

bool DatabaseManager::tableExisted(const std::string& name) {
    if (name.empty() || !mDBAccessor) {
        return false;
    }
    const std::string sql = "SELECT * FROM sqlite_master WHERE type = 'table' AND name = " + quotedLiteral(name);
    return mDBAccessor->executeSQL(sql) == SQLITE_ROW;
}
