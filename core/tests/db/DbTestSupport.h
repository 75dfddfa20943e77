#pragma once

#include "core/db/BaseTable.h"
#include "core/db/DBAccessor.h"
#include "core/db/DatabaseManager.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbtest {

// A raw connection of the test itself, closed at the end of the scope.
class Connection {
public:
    explicit Connection(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        if (sqlite3_open_v2(path.c_str(), &mDb, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(mDb);
            mDb = nullptr;
        }
    }
    ~Connection() { sqlite3_close_v2(mDb); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return mDb; }
    int exec(const std::string& sql) const { return sqlite3_exec(mDb, sql.c_str(), nullptr, nullptr, nullptr); }

    // The rows of a query, each row's columns joined by "|" (NULL reads "NULL").
    std::vector<std::string> rows(const std::string& sql) const {
        std::vector<std::string> result;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(mDb, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            return {"prepare failed: " + std::string(sqlite3_errmsg(mDb))};
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string line;
            for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
                const unsigned char* text = sqlite3_column_text(stmt, column);
                line += (column > 0 ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            result.push_back(line);
        }
        sqlite3_finalize(stmt);
        return result;
    }

private:
    sqlite3* mDb = nullptr;
};

// Records the text of every statement that a connection starts to run.
class StatementTrace {
public:
    void attach(sqlite3* db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementTrace::onTrace, this); }
    static void detach(sqlite3* db) { sqlite3_trace_v2(db, 0, nullptr, nullptr); }

    std::vector<std::string> statements;

private:
    static int onTrace(unsigned /*type*/, void* context, void* /*stmt*/, void* sql) {
        static_cast<StatementTrace*>(context)->statements.emplace_back(static_cast<const char*>(sql));
        return 0;
    }
};

// A record of the test table.
class Note : public pf::Object {
public:
    Note(long long sender, std::string title, double score) : sender(sender), title(std::move(title)), score(score) {}
    long long rowId = 0;
    long long sender;
    std::string title; // empty: stored through the null marker
    double score;
};

// A small table over whatever runner the test gives it:
// ID INTEGER primary unique default 0, Sender INTEGER, Title TEXT, Score REAL, Mood TEXT default 'calm'.
class NoteTable : public BaseTable {
public:
    NoteTable(std::string name, std::function<std::shared_ptr<DBAccessor>()> accessor)
        : mName(std::move(name)), mAccessor(std::move(accessor)) {}

    std::shared_ptr<DBAccessor> dbAccessor() override { return mAccessor(); }
    std::string tableName() override { return mName; }

    void initFields() override {
        addField(kFieldTypeInteger, "ID", pf::Number::numberWithInt(0), true, true);
        addField(kFieldTypeInteger, "Sender");
        addField(kFieldTypeText, "Title");
        addField(kFieldTypeReal, "Score");
        addField(kFieldTypeText, "Mood", pf::String::create("calm"), false, false);
    }

    DBParamList bindRecord(const pf::Id& record) override {
        auto note = pf::as<Note>(record);
        pf::Id title = note->title.empty() ? pf::Id(pf::Null::null()) : pf::Id(pf::String::create(note->title));
        return {pf::Number::numberWithLongLong(note->sender), title, pf::Number::numberWithDouble(note->score),
                pf::String::create("calm")};
    }

    pf::Id processRecord(sqlite3_stmt* stmt) override {
        const unsigned char* title = sqlite3_column_text(stmt, 2);
        auto note = std::make_shared<Note>(sqlite3_column_int64(stmt, 1),
                                           title ? reinterpret_cast<const char*>(title) : "(NULL)",
                                           sqlite3_column_double(stmt, 3));
        note->rowId = sqlite3_column_int64(stmt, 0);
        return note;
    }

    void upgradeTable(int32_t version) override { upgrades.push_back(version); }

    std::vector<int32_t> upgrades;

private:
    std::string mName;
    std::function<std::shared_ptr<DBAccessor>()> mAccessor;
};

// Runs a command and answers what it printed on its standard output.
inline std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, count);
        }
        ::pclose(pipe);
    }
    return output;
}

} // namespace dbtest

namespace dbtest {

// A database of note tables; its tables reach the database's own runner, as the chat tables do. When a trace
// is given, it sees every statement from the opening on.
class NoteDatabase : public DatabaseManager {
public:
    explicit NoteDatabase(std::string name) : mName(std::move(name)) {}

    std::shared_ptr<NoteTable> addNoteTable(const std::string& tableName) {
        auto table = BaseTable::create<NoteTable>(tableName, [this] { return dbAccessor(); });
        tables.push_back(table);
        return table;
    }

    std::string databaseName() override { return mName; }
    void addTableMgr() override {
        if (trace != nullptr) {
            trace->attach(getDatabase());
        }
        mTableList.insert(mTableList.end(), tables.begin(), tables.end());
    }

    std::vector<std::shared_ptr<NoteTable>> tables;
    StatementTrace* trace = nullptr;

private:
    std::string mName;
};

inline std::string tableExistedSql(const std::string& name) {
    return "SELECT * FROM sqlite_master WHERE type = 'table' AND name = '" + name + "'";
}

inline std::string createNotesSql(const std::string& name) {
    return "CREATE TABLE " + name +
           " (ID INTEGER PRIMARY KEY UNIQUE DEFAULT 0,Sender INTEGER   DEFAULT 0,"
           "Title TEXT   DEFAULT '',Score REAL   DEFAULT 0.0,Mood TEXT   DEFAULT 'calm');";
}

} // namespace dbtest
