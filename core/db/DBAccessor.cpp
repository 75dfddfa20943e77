/*
 * Runs SQL text on an SQLite connection by preparing, binding, stepping and finalizing one
 * statement per call. Reads pass through runQuery(), which turns rows into objects with the given
 * processor or into dictionaries without one; bound writes share one update() routine. Guard
 * objects own each statement, so early returns and exceptions finalize it too. A pf::Exception
 * from binding or decoding is caught in the query and write methods, and callers see an empty or
 * shortened list, or -1.
 */
#include "core/db/DBAccessor.h"

#include "core/db/DBLog.h"
#include "core/db/DBRecordProcessor.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

#include <sqlite3.h>

namespace {

// Finalizes a statement on every way out of a query, after resetting it and clearing its bindings.
class QueryStatement {
public:
    // Filled by prepare through its address; null when preparing fails or the text holds no
    // statement.
    sqlite3_stmt* stmt = nullptr;
    ~QueryStatement() {
        if (stmt != nullptr) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            sqlite3_finalize(stmt);
        }
    }
};

// Finalizes a statement on every way out of a write.
class WriteStatement {
public:
    sqlite3_stmt* stmt = nullptr;
    // Needs no null test, since sqlite3_finalize does nothing for a null statement.
    ~WriteStatement() { sqlite3_finalize(stmt); }
};

// The codes for double and float; bindParam() binds a number of any other kind as a 64-bit
// integer.
bool holdsFloatingPoint(const pf::Number& number) {
    const char kind = number.objCType();
    return kind == 'd' || kind == 'f';
}

const char* classNameOf(const pf::Id& value) {
    return value ? value->className() : "nil";
}

} // namespace

// The connection is borrowed: it is not closed here, so it must stay open as long as this object
// is used.
DBAccessor::DBAccessor(sqlite3* db) : mDB(db) {}

DBAccessor::~DBAccessor() = default;

// The query runs to its end and every row is decoded, though only the first is kept; a LIMIT in
// the SQL avoids the extra work.
pf::Id DBAccessor::locate(const std::string& sql, const DBParamList& param, DBRecordProcessor* processor) {
    DBRowList rows = select(sql, param, processor);
    return rows.empty() ? nullptr : rows.front();
}

DBRowList DBAccessor::select(const std::string& sql, const DBParamList& /*param*/, DBRecordProcessor* processor) {
    QueryStatement query;
    // The legacy interface: the statement is not re-prepared after a schema change.
    if (sqlite3_prepare(mDB, sql.c_str(), -1, &query.stmt, nullptr) != SQLITE_OK) {
        return {};
    }
    return runQuery(query.stmt, processor);
}

DBRowList DBAccessor::selectBound(const std::string& sql, const DBParamList& param, DBRecordProcessor* processor) {
    QueryStatement query;
    if (sqlite3_prepare_v2(mDB, sql.c_str(), -1, &query.stmt, nullptr) != SQLITE_OK || query.stmt == nullptr) {
        return {};
    }
    // Values are bound before the first step, because SQLite refuses to bind to a statement that
    // is already running.
    try {
        bindParam(query.stmt, param, mDB);
    } catch (const pf::Exception& exception) {
        DBLog("%s: %s", exception.name().c_str(), exception.reason().c_str());
        return {};
    }
    return runQuery(query.stmt, processor);
}

DBRowList DBAccessor::runQuery(sqlite3_stmt* stmt, DBRecordProcessor* processor) {
    DBRowList rows;
    if (stmt == nullptr) {
        return rows;
    }
    try {
        // The loop ends on SQLITE_DONE and on errors alike, so a query that breaks off returns the
        // rows read until then. An exception while decoding does the same.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            pf::Id row = processor != nullptr ? processor->processRecord(stmt) : pf::Id(processRecord(stmt));
            // A processor can leave a row out by answering null.
            if (row) {
                rows.push_back(std::move(row));
            }
        }
    } catch (const pf::Exception& exception) {
        DBLog("%s: %s", exception.name().c_str(), exception.reason().c_str());
    }
    return rows;
}

int32_t DBAccessor::update(const std::string& sql, const DBParamList& param, bool isInsert) {
    WriteStatement write;
    if (sqlite3_prepare_v2(mDB, sql.c_str(), -1, &write.stmt, nullptr) != SQLITE_OK || write.stmt == nullptr) {
        return -1;
    }
    try {
        bindParam(write.stmt, param, mDB);
    } catch (const pf::Exception& exception) {
        DBLog("%s: %s", exception.name().c_str(), exception.reason().c_str());
        return -1;
    }
    // Only a finished statement (or one that yields a row) has done its work; busy, full, I/O and constraint
    // failures are failures too.
    const int result = sqlite3_step(write.stmt);
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        return -1;
    }
    // The connection remembers only its latest insert, so the id is read at once, before another
    // insert can replace it.
    return isInsert ? static_cast<int32_t>(sqlite3_last_insert_rowid(mDB)) : 1;
}

int32_t DBAccessor::update(const std::string& sql, const DBParamList& param) {
    return update(sql, param, false);
}

int32_t DBAccessor::insert(const std::string& sql, const DBParamList& param) {
    return update(sql, param, true);
}

// Answers raw SQLite codes: success for a statement without rows is SQLITE_DONE (101), not
// SQLITE_OK (0). Only the first statement in the text is prepared, and it is stepped once.
int DBAccessor::executeSQL(const std::string& sql) {
    WriteStatement statement;
    try {
        const int prepared = sqlite3_prepare_v2(mDB, sql.c_str(), -1, &statement.stmt, nullptr);
        if (prepared != SQLITE_OK && prepared != SQLITE_DONE) {
            DBLog("SQL: %s", sql.c_str());
            DBLog("%s", sqlite3_errmsg(mDB));
            return prepared;
        }
        if (statement.stmt == nullptr) {
            // Only blanks or comments: nothing to run.
            return SQLITE_DONE;
        }
        return sqlite3_step(statement.stmt);
    } catch (const pf::Exception&) {
        return SQLITE_ERROR;
    }
}

// Suits queries with a single column; with several, the value taken depends on the key order of
// the dictionary. No row gives 0, which looks the same as a stored 0.
int32_t DBAccessor::getIntValue(const std::string& sql, const DBParamList& param) {
    auto row = pf::as<pf::Dictionary>(locate(sql, param, nullptr));
    if (!row || row->count() == 0) {
        return 0;
    }
    return pf::intValue(row->objectForKey(row->allKeys().front()));
}

void DBAccessor::bindParam(sqlite3_stmt* stmt, const DBParamList& param, sqlite3* conn) {
    // SQLite counts placeholders from 1, so the first value of the list goes to position 1.
    int position = 1;
    for (const pf::Id& value : param) {
        int result;
        if (pf::is<pf::String>(value)) {
            // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the string need not
            // live until the step.
            result = sqlite3_bind_text(stmt, position, value->stringValue().c_str(), -1, SQLITE_TRANSIENT);
        } else if (pf::is<pf::Null>(value)) {
            // A Null object is stored as empty text, not as SQL NULL, so IS NULL will not find it.
            result = sqlite3_bind_text(stmt, position, "", -1, SQLITE_TRANSIENT);
        } else if (auto number = pf::as<pf::Number>(value)) {
            if (holdsFloatingPoint(*number)) {
                result = sqlite3_bind_double(stmt, position, number->doubleValue());
            } else {
                // Kept apart from the double path because a double cannot hold every integer above
                // 2^53 exactly.
                result = sqlite3_bind_int64(stmt, position, number->longLongValue());
            }
        } else {
            pf::raise("Unknow parameter type ", "%@", classNameOf(value));
        }
        // A list longer than the placeholders fails here with a range error; a shorter one passes
        // and leaves the remaining placeholders NULL.
        if (result != SQLITE_OK) {
            pf::raise("Error: failed to bind variable. ", "result = %d,error message = %s", result,
                      sqlite3_errmsg(conn));
        }
        ++position;
    }
}

std::shared_ptr<pf::MutableDictionary> DBAccessor::processRecord(sqlite3_stmt* stmt) {
    auto record = pf::MutableDictionary::create();
    const int count = sqlite3_column_count(stmt);
    for (int column = 0; column < count; ++column) {
        const char* name = sqlite3_column_name(stmt, column);
        pf::Id value;
        // The type is asked before any value is read, since reading a column as text may convert
        // it.
        switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_FLOAT:
            value = pf::Number::numberWithDouble(sqlite3_column_double(stmt, column));
            break;
        case SQLITE_INTEGER:
            value = pf::Number::numberWithLongLong(sqlite3_column_int64(stmt, column));
            break;
        default: {
            const unsigned char* text = sqlite3_column_text(stmt, column);
            // A NULL column gives a null pointer and becomes the empty string, so callers cannot
            // tell the two apart.
            value = pf::String::create(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            break;
        }
        }
        // Keyed by column name: when two columns share a name, the later value replaces the
        // earlier, so give them aliases in the SQL.
        record->setObject(value, name != nullptr ? name : "");
    }
    return record;
}
