#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
class BaseTable;
class DBAccessor;

// Owns one SQLite connection to a file in the Library directory: opens it, applies the first-time settings,
// keeps the schema version ("PRAGMA user_version") and creates or upgrades the tables a subclass lists.
class DatabaseManager {
public:
    // The schema version written after creating or upgrading the tables.
    static constexpr int32_t kSchemaVersion = 2;

    DatabaseManager();
    virtual ~DatabaseManager();
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    // Opens the database once; later calls answer the open connection. Null when the file cannot be made or
    // opened.
    sqlite3* setupDatabase();
    sqlite3* getDatabase() const { return mDatabase; }
    // The statement runner; null while closed.
    std::shared_ptr<DBAccessor> dbAccessor() const { return mDBAccessor; }
    // File name under Library; empty in the base.
    virtual std::string databaseName();
    // Settings, tables and version; called by setupDatabase().
    void initDatabase();
    // Closes the connection; NO when it stays busy, the connection then staying open.
    bool closeDatabase();
    // Fills the table list; nothing in the base.
    virtual void addTableMgr();
    // Called once the tables are created or upgraded and the version written; nothing in the base.
    virtual void tablesDidOpen();
    void clearDatabase();
    bool tableExisted(const std::string& name);

protected:
    std::vector<std::shared_ptr<BaseTable>> mTableList;

private:
    sqlite3* mDatabase = nullptr;
    std::shared_ptr<DBAccessor> mDBAccessor;
};
