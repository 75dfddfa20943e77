#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pf {
class Object;
class MutableDictionary;
using Id = std::shared_ptr<Object>;
} // namespace pf

class DBRecordProcessor;

// Values bound to the "?" of a statement, in order: strings, the null marker (stored as ""), numbers.
using DBParamList = std::vector<pf::Id>;
// Row objects of a query, in row order.
using DBRowList = std::vector<pf::Id>;

// Runs SQL statements over one connection that it neither owns nor closes. Every call prepares, runs and
// finalizes its own statement.
class DBAccessor {
public:
    explicit DBAccessor(sqlite3* db);
    ~DBAccessor();
    DBAccessor(const DBAccessor&) = delete;
    DBAccessor& operator=(const DBAccessor&) = delete;

    // First row object of select(), or null.
    pf::Id locate(const std::string& sql, const DBParamList& param, DBRecordProcessor* processor);
    // Runs a query whose values are written into the text; the parameter list is not bound. Rows are decoded
    // by the processor, or into dictionaries without one.
    DBRowList select(const std::string& sql, const DBParamList& param, DBRecordProcessor* processor);
    // Runs a query with its parameters bound to the "?" of the text, so that no value is spliced into SQL.
    // A parameter that cannot be bound gives no rows.
    DBRowList selectBound(const std::string& sql, const DBParamList& param, DBRecordProcessor* processor);

    // Runs one statement with bound parameters. Answers -1 on failure; otherwise the last insert row id
    // (32 bits) for an insert, else 1.
    int32_t update(const std::string& sql, const DBParamList& param, bool isInsert);
    int32_t update(const std::string& sql, const DBParamList& param);
    int32_t insert(const std::string& sql, const DBParamList& param);

    // Runs one statement without parameters; answers the SQLite result code (100 row, 101 done, or an error).
    int executeSQL(const std::string& sql);

    sqlite3* getConnect() const { return mDB; }

    // The integer in the first column of the first row, or 0.
    int32_t getIntValue(const std::string& sql, const DBParamList& param);

    // Binds the values at positions 1, 2, 3...; raises pf::Exception for a value of another kind or a failed
    // bind.
    void bindParam(sqlite3_stmt* stmt, const DBParamList& param, sqlite3* conn);

    // The default row decoding: a dictionary keyed by column name.
    std::shared_ptr<pf::MutableDictionary> processRecord(sqlite3_stmt* stmt);

private:
    DBRowList runQuery(sqlite3_stmt* stmt, DBRecordProcessor* processor);

    sqlite3* mDB;
};
