/*
 * Runs a DBAccessor against a real SQLite file and checks what comes back and what is stored. A
 * second, raw connection type reads the table contents, takes locks or changes the schema, so
 * results do not rest on the accessor's own reading. Writes answer -1 on failure, while queries
 * mostly answer an empty result, a null or 0. Only bindParam, called directly, and a processor's
 * foreign exception let an error reach the caller.
 */
#include "core/tests/db/DbTestSupport.h"

#include "core/db/DBRecordProcessor.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Exception.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace dbtest;

namespace {

// The member order matters: db opens a file inside home, and accessor borrows the handle of db.
// Destruction runs the other way, so the connection is closed before the temporary home goes.
class DbAccessorTest : public ::testing::Test {
protected:
    std::string path() const { return home.library() + "/runner.sqlite"; }

    pf::TempHome home;
    Connection db{path()};
    DBAccessor accessor{db.get()};
};

} // namespace

// The null marker and the empty string end up the same, as empty text and not as SQL NULL. The two
// large integers guard the width: 1LL << 40 is 1099511627776, which needs more than 32 bits, and
// 4294967295 would turn into -1 if it were bound as a signed 32-bit value.
TEST_F(DbAccessorTest, BindingStoresEachValueAsItsStorageClass) {
    struct Case {
        const char* name;
        pf::Id value;
        const char* stored; // typeof(v)|v
    };
    const Case cases[] = {
        {"string", pf::String::create("abc"), "text|abc"},
        {"string with quote", pf::String::create("it's"), "text|it's"},
        {"empty string", pf::String::create(""), "text|"},
        {"null marker", pf::Null::null(), "text|"},
        {"double", pf::Number::numberWithDouble(2.5), "real|2.5"},
        {"whole double", pf::Number::numberWithDouble(3.0), "real|3.0"},
        {"float", pf::Number::numberWithFloat(1.5f), "real|1.5"},
        {"int", pf::Number::numberWithInt(-7), "integer|-7"},
        {"bool", pf::Number::numberWithBool(true), "integer|1"},
        {"long long", pf::Number::numberWithLongLong(1LL << 40), "integer|1099511627776"},
        {"unsigned int", pf::Number::numberWithUnsignedInt(4294967295u), "integer|4294967295"},
    };
    // The column has no declared type, so SQLite applies no affinity and keeps the storage class
    // that was bound. With an INTEGER column, 3.0 would be stored as the integer 3 and the "whole
    // double" case would prove nothing.
    ASSERT_EQ(db.exec("CREATE TABLE t(v)"), SQLITE_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful insert answers the new row id, which picks out exactly this case's row
        // below.
        const int32_t rowId = accessor.insert("INSERT INTO t(v) VALUES(?)", {c.value});
        ASSERT_GT(rowId, 0);
        EXPECT_EQ(db.rows("SELECT typeof(v), v FROM t WHERE rowid = " + std::to_string(rowId)),
                  std::vector<std::string>{c.stored});
    }
}

TEST_F(DbAccessorTest, UnbindableParametersFailTheWriteBeforeItRuns) {
    ASSERT_EQ(db.exec("CREATE TABLE t(a, b)"), SQLITE_OK);
    // The bad value stands first in one list and last in others, so a good value before or after
    // it does not rescue the write. A C++ null pointer is refused here, unlike the null marker,
    // which is stored as empty text.
    const std::pair<const char*, DBParamList> cases[] = {
        {"data", {pf::Data::create(std::string_view("xy")), pf::Number::numberWithInt(1)}},
        {"array", {pf::Number::numberWithInt(1), pf::Array::create({})}},
        {"nil", {pf::Number::numberWithInt(1), nullptr}},
        {"more values than marks",
         {pf::Number::numberWithInt(1), pf::Number::numberWithInt(2), pf::Number::numberWithInt(3)}},
    };
    for (const auto& [name, param] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(accessor.insert("INSERT INTO t(a, b) VALUES(?, ?)", param), -1);
    }
    // The -1 alone would not show that nothing was written. The count does.
    EXPECT_EQ(db.rows("SELECT COUNT(*) FROM t"), std::vector<std::string>{"0"});
}

TEST_F(DbAccessorTest, BindFailuresRaiseNamedExceptions) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT ?", -1, &stmt, nullptr), SQLITE_OK);
    const auto array = pf::Array::create({});
    struct Case {
        DBParamList param;
        std::string name;
        std::string reason;
    };
    const Case cases[] = {
        {{array}, "Unknow parameter type ", array->className()},
        {{pf::String::create("a"), pf::String::create("b")},
         "Error: failed to bind variable. ",
         "result = 25,error message = column index out of range"},
    };
    for (const Case& c : cases) {
        try {
            // Called directly, bindParam raises, where insert answers -1 for the same kinds of
            // input. In the second case the statement has one mark, so "b" goes to index 2 and
            // SQLite reports result 25, an index out of range.
            accessor.bindParam(stmt, c.param, db.get());
            // Reached only when bindParam returns normally. Without it a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << "no exception for " << c.name;
        } catch (const pf::Exception& exception) {
            EXPECT_EQ(exception.name(), c.name);
            EXPECT_EQ(exception.reason(), c.reason);
        }
    }
    // The test prepared this statement itself, so it also has to finalize it. Raising from
    // bindParam leaves the statement alive for the next case.
    sqlite3_finalize(stmt);
}

TEST_F(DbAccessorTest, WritesSucceedOnlyWhenTheStatementCompletes) {
    ASSERT_EQ(db.exec("CREATE TABLE u(x UNIQUE, y TEXT NOT NULL DEFAULT '')"), SQLITE_OK);
    const DBParamList one = {pf::Number::numberWithInt(1)};

    EXPECT_EQ(accessor.insert("INSERT INTO u(x) VALUES(?)", one), 1);
    EXPECT_EQ(accessor.insert("INSERT INTO u(x) VALUES(?)", {pf::Number::numberWithInt(2)}), 2);
    EXPECT_EQ(accessor.update("UPDATE u SET y = 'z' WHERE x = ?", one), 1);
    // No row has x = 99, yet the answer is 1: update reports that the statement completed, not how
    // many rows it changed.
    EXPECT_EQ(accessor.update("UPDATE u SET y = 'z' WHERE x = 99", {}), 1);

    // Constraint violations, a missing table, a busy file, a read-only connection and a full file all fail.
    EXPECT_EQ(accessor.insert("INSERT INTO u(x) VALUES(?)", one), -1);
    // Breaks the NOT NULL rule of y, so the earlier 'z' in row 1 has to survive, which the last
    // check confirms.
    EXPECT_EQ(accessor.update("UPDATE u SET y = NULL", {}), -1);
    EXPECT_EQ(accessor.insert("INSERT INTO missing(x) VALUES(?)", one), -1);
    {
        // While this connection holds the exclusive lock, the accessor cannot write. The COMMIT
        // releases the lock so that the following steps fail for their own reasons and not because
        // the file is busy.
        Connection other(path());
        ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
        EXPECT_EQ(accessor.insert("INSERT INTO u(x) VALUES(3)", {}), -1);
        ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    }
    {
        Connection readOnly(path(), SQLITE_OPEN_READONLY);
        DBAccessor reader(readOnly.get());
        EXPECT_EQ(reader.insert("INSERT INTO u(x) VALUES(4)", {}), -1);
    }
    // Caps the file at its present number of pages. A text of 100000 characters needs additional
    // pages, so the insert runs out of room.
    ASSERT_EQ(db.exec("PRAGMA max_page_count = " + db.rows("PRAGMA page_count").front()), SQLITE_OK);
    EXPECT_EQ(accessor.insert("INSERT INTO u(x, y) VALUES(5, ?)", {pf::String::create(std::string(100000, 'x'))}), -1);

    // None of the failed writes left a row or changed one: only 1 and 2 are there, and y is 'z'
    // just where the successful update put it.
    EXPECT_EQ(db.rows("SELECT x, y FROM u ORDER BY x"), (std::vector<std::string>{"1|z", "2|"}));
}

TEST_F(DbAccessorTest, ExecuteSqlAnswersTheResultCode) {
    // The cases build on each other and must stay in this order. The first INSERT of 1 succeeds,
    // the second breaks the UNIQUE rule, and the SELECT for 2 then finds a table without a match.
    // A text holding only a comment counts as done, not as an error.
    const std::pair<const char*, int> cases[] = {
        {"SELECT 1", SQLITE_ROW},
        {"CREATE TABLE e(x UNIQUE)", SQLITE_DONE},
        {"INSERT INTO e VALUES(1)", SQLITE_DONE},
        {"INSERT INTO e VALUES(1)", SQLITE_CONSTRAINT},
        {"SELECT * FROM e WHERE x = 2", SQLITE_DONE},
        {"SELECT * FROM missing", SQLITE_ERROR},
        {"not a statement", SQLITE_ERROR},
        {"-- only a comment", SQLITE_DONE},
    };
    // The code is that of a single step, so a query with a row answers SQLITE_ROW and one without
    // answers SQLITE_DONE.
    for (const auto& [sql, code] : cases) {
        EXPECT_EQ(accessor.executeSQL(sql), code) << sql;
    }
}

TEST_F(DbAccessorTest, DefaultRowDecodingGivesDictionariesByColumnName) {
    ASSERT_EQ(db.exec("CREATE TABLE t(i INTEGER, r REAL, s TEXT, n TEXT, b BLOB);"
                      "INSERT INTO t VALUES(5, 2.5, 'x', NULL, x'6869')"),
              SQLITE_OK);
    // A null processor selects the default decoding into a dictionary.
    auto row = pf::as<pf::Dictionary>(accessor.locate("SELECT * FROM t", {}, nullptr));
    ASSERT_TRUE(row);
    std::vector<std::string> keys;
    for (const pf::Id& key : row->allKeys()) {
        keys.push_back(key->stringValue());
    }
    // The keys come back in column order, which callers that walk allKeys() can see.
    EXPECT_EQ(keys, (std::vector<std::string>{"i", "r", "s", "n", "b"}));
    auto i = pf::as<pf::Number>(row->objectForKey("i"));
    auto r = pf::as<pf::Number>(row->objectForKey("r"));
    ASSERT_TRUE(i && r);
    // Integers arrive as long long ('q') even when as small as 5, and reals as double ('d').
    EXPECT_EQ(i->objCType(), 'q');
    EXPECT_EQ(i->longLongValue(), 5);
    EXPECT_EQ(r->objCType(), 'd');
    EXPECT_EQ(r->doubleValue(), 2.5);
    EXPECT_EQ(pf::as<pf::String>(row->objectForKey("s"))->utf8(), "x");
    // A NULL column reads as the empty text, so a decoded row cannot tell the two apart. The blob
    // x'6869' is read as its bytes, "hi".
    EXPECT_EQ(pf::as<pf::String>(row->objectForKey("n"))->utf8(), "");
    EXPECT_EQ(pf::as<pf::String>(row->objectForKey("b"))->utf8(), "hi");

    // The value is the first column of the first row, so r is ignored. No row and a failed
    // statement both give 0, which a caller cannot distinguish from a stored 0.
    EXPECT_EQ(accessor.getIntValue("SELECT i, r FROM t", {}), 5);
    EXPECT_EQ(accessor.getIntValue("SELECT i FROM t WHERE 0", {}), 0);
    EXPECT_EQ(accessor.getIntValue("SELECT nothing", {}), 0);
    ASSERT_EQ(db.exec("PRAGMA user_version = 9"), SQLITE_OK);
    EXPECT_EQ(accessor.getIntValue("PRAGMA user_version", {}), 9);
    EXPECT_EQ(accessor.locate("SELECT * FROM t WHERE 0", {}, nullptr), nullptr);
}

namespace {

// Skips even rows and raises on the fourth; or raises something that is not an exception object.
class PickyProcessor : public DBRecordProcessor {
public:
    explicit PickyProcessor(bool foreignFailure) : mForeignFailure(foreignFailure) {}
    pf::Id processRecord(sqlite3_stmt* stmt) override {
        const int value = sqlite3_column_int(stmt, 0);
        // Tested before the even check below. Otherwise 4 would merely be skipped like 2 and
        // nothing would be raised.
        if (value == 4) {
            if (mForeignFailure) {
                throw std::runtime_error("not an exception object");
            }
            pf::raise(pf::kGenericException, "row %d", value);
        }
        // A null result tells select to leave the row out of the list.
        return value % 2 == 0 ? nullptr : pf::Number::numberWithInt(value);
    }

private:
    bool mForeignFailure;
};

std::vector<int> values(const DBRowList& rows) {
    std::vector<int> result;
    for (const pf::Id& row : rows) {
        result.push_back(pf::intValue(row));
    }
    return result;
}

} // namespace

TEST_F(DbAccessorTest, ProcessorSkipsNilRowsAndEndsAtARaisedException) {
    ASSERT_EQ(db.exec("CREATE TABLE t(v); INSERT INTO t VALUES(1),(2),(3),(4),(5)"), SQLITE_OK);
    PickyProcessor picky(false);
    // 1 is kept, 2 is skipped, 3 is kept and 4 raises. The rows gathered so far are still
    // returned, and 5 is not reached.
    EXPECT_EQ(values(accessor.select("SELECT v FROM t ORDER BY v", {}, &picky)), (std::vector<int>{1, 3}));

    PickyProcessor foreign(true);
    // A pf exception ends the query quietly, but another exception type passes through to the
    // caller.
    EXPECT_THROW(accessor.select("SELECT v FROM t ORDER BY v", {}, &foreign), std::runtime_error);
    // Asks for the first statement still open on the connection. Null means that neither way of
    // leaving select left one behind.
    EXPECT_EQ(sqlite3_next_stmt(db.get(), nullptr), nullptr) << "the statement is finalized";
}

TEST_F(DbAccessorTest, QueriesIgnoreTheirParametersWhileTheBoundVariantBindsThem) {
    ASSERT_EQ(db.exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('a'),('b')"), SQLITE_OK);
    const std::string sql = "SELECT v FROM t WHERE v = ?";
    // select does not bind its parameters, so the mark stays NULL. A comparison with NULL is not
    // true for any row, hence the empty result although 'a' exists.
    EXPECT_TRUE(accessor.select(sql, {pf::String::create("a")}, nullptr).empty());
    EXPECT_EQ(accessor.selectBound(sql, {pf::String::create("a")}, nullptr).size(), 1u);
    // An outside text is matched as a value, never read as SQL.
    EXPECT_TRUE(accessor.selectBound(sql, {pf::String::create("x' OR '1'='1")}, nullptr).empty());
    // An unbindable value gives an empty list here instead of an exception, and so does the
    // missing table in the next check.
    EXPECT_TRUE(accessor.selectBound(sql, {pf::Array::create({})}, nullptr).empty());
    EXPECT_TRUE(accessor.selectBound("SELECT v FROM missing WHERE v = ?", {pf::String::create("a")}, nullptr).empty());
}

namespace {

// Changes the schema from another connection the moment the traced connection starts its next statement.
struct SchemaChanger {
    Connection* other;
    bool armed = false;
    int changes = 0;
    static int onStatement(unsigned, void* context, void*, void*) {
        auto* self = static_cast<SchemaChanger*>(context);
        if (self->armed) {
            // Disarmed before the change is made, so one arming gives one schema change even if
            // further statements start on the traced connection.
            self->armed = false;
            // The counter makes each table name new (extra1, extra2). A repeated name would fail
            // and leave the schema as it was.
            self->other->exec("CREATE TABLE extra" + std::to_string(++self->changes) + "(x)");
        }
        return 0;
    }
};

} // namespace

TEST_F(DbAccessorTest, QueriesUseTheLegacyPrepareThatDoesNotRecoverFromASchemaChange) {
    ASSERT_EQ(db.exec("CREATE TABLE t(v); INSERT INTO t VALUES(1),(2)"), SQLITE_OK);
    Connection other(path());
    SchemaChanger changer{&other};
    sqlite3_trace_v2(db.get(), SQLITE_TRACE_STMT, &SchemaChanger::onStatement, &changer);

    changer.armed = true;
    // The schema changes after the statement was prepared and as it starts. A statement from the
    // legacy prepare is not recompiled by SQLite, so the step fails and no row comes back.
    EXPECT_TRUE(accessor.select("SELECT v FROM t", {}, nullptr).empty());
    changer.armed = true;
    // The same change does no harm here: both rows arrive because the statement is prepared again
    // behind the scenes.
    EXPECT_EQ(accessor.selectBound("SELECT v FROM t", {}, nullptr).size(), 2u);
    EXPECT_EQ(accessor.select("SELECT v FROM t", {}, nullptr).size(), 2u) << "without a change it runs";
    // The trace holds a pointer to changer, a local variable, while the connection belongs to the
    // fixture and lives longer. Detaching avoids a call into a dead object.
    sqlite3_trace_v2(db.get(), 0, nullptr, nullptr);
    // Proves that the callback fired for both armed queries, so neither result above came from a
    // change that did not happen.
    EXPECT_EQ(changer.changes, 2);
}
