/*
 * Follows a database through opening, first-time setup, upgrade, closing and failure, using note
 * tables in a temporary home. The tables and the trace are registered before setupDatabase, which
 * attaches the trace and then works through the tables, so the recorded statements show what setup
 * ran and in which order. The stored user_version decides between first-time settings, an upgrade
 * and a plain open. Later tests damage or block the file and check which calls still succeed.
 */
#include "core/tests/db/DbTestSupport.h"

#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace dbtest;

namespace {

// Compared with the trace character by character, so order and punctuation count, including the
// missing semicolon of the first entry. That entry also serves as the sign that the settings ran
// at all.
const std::vector<std::string> kFirstTimeSettings = {
    "PRAGMA page_size = 32768",  "PRAGMA page_count = 8;",    "PRAGMA max_page_count = 1073741823;",
    "PRAGMA cache_size = 2000;", "PRAGMA synchronous = OFF;", "PRAGMA foreign_keys = OFF;",
};

class DbDatabaseManagerTest : public ::testing::Test {
protected:
    // Registration has to come before setupDatabase, because addTableMgr copies the tables and
    // attaches the trace during setup. A table added later would not be created by that setup.
    DbDatabaseManagerTest() {
        database.addNoteTable("notes7");
        database.addNoteTable("others7");
        database.trace = &trace;
    }

    std::string path() const { return home.library() + "/notes.sqlite"; }

    pf::TempHome home;
    // Declared before database, which keeps its address, so the trace outlives it.
    StatementTrace trace;
    NoteDatabase database{"notes.sqlite"};
};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(DbDatabaseManagerTest, NewFileGetsTheFirstTimeSettingsItsTablesAndTheVersion) {
    sqlite3* handle = database.setupDatabase();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(database.getDatabase(), handle);
    ASSERT_NE(database.dbAccessor(), nullptr);

    // The version is read first and written last. Between them come the settings and then, table
    // by table, a lookup followed by the creation.
    const auto expected = concat(concat({"PRAGMA user_version"}, kFirstTimeSettings),
                                 {tableExistedSql("notes7"), createNotesSql("notes7"), tableExistedSql("others7"),
                                  createNotesSql("others7"), "PRAGMA user_version = 2;"});
    EXPECT_EQ(trace.statements, expected);
    // A table that has just been created already has the current layout, so it gets no upgrade
    // call.
    EXPECT_TRUE(database.tables[0]->upgrades.empty());

    // A second call answers the open connection without running anything.
    trace.statements.clear();
    EXPECT_EQ(database.setupDatabase(), handle);
    EXPECT_TRUE(trace.statements.empty());

    // Only the page size and the version live in the file; another connection has the default settings.
    Connection reader(path());
    EXPECT_EQ(reader.rows("PRAGMA page_size"), std::vector<std::string>{"32768"});
    EXPECT_EQ(reader.rows("PRAGMA user_version"), std::vector<std::string>{"2"});
    // The manager asked for 2000 and OFF on its own connection. The values -2000 and 2 seen here
    // show that neither setting was carried over by the file.
    EXPECT_EQ(reader.rows("PRAGMA cache_size"), std::vector<std::string>{"-2000"});
    EXPECT_EQ(reader.rows("PRAGMA synchronous"), std::vector<std::string>{"2"});
    EXPECT_EQ(reader.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{"notes7", "others7"}));
}

TEST_F(DbDatabaseManagerTest, CurrentFileCreatesOnlyMissingTablesAndKeepsItsSettings) {
    ASSERT_NE(database.setupDatabase(), nullptr);
    ASSERT_TRUE(database.closeDatabase());
    {
        Connection other(path());
        ASSERT_EQ(other.exec("DROP TABLE others7"), SQLITE_OK);
    }
    trace.statements.clear();

    ASSERT_NE(database.setupDatabase(), nullptr);
    // Version 2 is current, so neither the settings nor the version are written again. Each table
    // is looked up once although addTableMgr appends the tables on every setup, so entries from
    // the first opening must not remain in the list.
    EXPECT_EQ(trace.statements, (std::vector<std::string>{"PRAGMA user_version", tableExistedSql("notes7"),
                                                          tableExistedSql("others7"), createNotesSql("others7")}));
    EXPECT_TRUE(database.tables[0]->upgrades.empty());
    EXPECT_EQ(database.dbAccessor()->getIntValue("PRAGMA user_version", {}), 2);
}

TEST_F(DbDatabaseManagerTest, OlderFilesUpgradeTheirTablesAndCreateTheRest) {
    // 0 is also the version of a brand new file. An old file at 0 therefore gets the first-time
    // settings and an upgrade, while one at 1 gets the upgrade only.
    for (const int version : {0, 1}) {
        SCOPED_TRACE(version);
        // Both rounds use the same path. Without the removal, CREATE TABLE would fail in the
        // second round.
        std::remove(path().c_str());
        {
            Connection old(path());
            ASSERT_EQ(old.exec("CREATE TABLE notes7(ID INTEGER PRIMARY KEY, Sender INTEGER);"
                               "INSERT INTO notes7(Sender) VALUES(42);"
                               "PRAGMA user_version = " +
                               std::to_string(version)),
                      SQLITE_OK);
        }
        // A fresh database per round keeps the recorded upgrades of one version apart from those
        // of the next.
        NoteDatabase older("notes.sqlite");
        auto notes = older.addNoteTable("notes7");
        auto others = older.addNoteTable("others7");
        StatementTrace olderTrace;
        older.trace = &olderTrace;

        ASSERT_NE(older.setupDatabase(), nullptr);
        // The upgrade receives the version found in the file, not the target version. others7 is
        // missing from the old file, so it is created and not upgraded.
        EXPECT_EQ(notes->upgrades, std::vector<int32_t>{version});
        EXPECT_TRUE(others->upgrades.empty());
        // Index 0 holds the version query, so the settings would start at index 1. The size check
        // comes first to keep that access in range.
        const bool settingsRan = olderTrace.statements.size() > 1 && olderTrace.statements[1] == kFirstTimeSettings[0];
        EXPECT_EQ(settingsRan, version == 0);
        EXPECT_EQ(olderTrace.statements.back(), "PRAGMA user_version = 2;");
        EXPECT_TRUE(older.tableExisted("others7"));
        EXPECT_EQ(older.dbAccessor()->getIntValue("PRAGMA user_version", {}), 2);
        EXPECT_EQ(older.dbAccessor()->getIntValue("SELECT Sender FROM notes7", {}), 42) << "old rows are kept";
    }
}

TEST_F(DbDatabaseManagerTest, TableExistedLooksUpTheSchema) {
    ASSERT_NE(database.setupDatabase(), nullptr);
    trace.statements.clear();
    EXPECT_FALSE(database.tableExisted(""));
    EXPECT_TRUE(trace.statements.empty()) << "an empty name runs nothing";
    EXPECT_TRUE(database.tableExisted("notes7"));
    EXPECT_FALSE(database.tableExisted("missing"));
    EXPECT_FALSE(database.tableExisted("it's"));
}

TEST_F(DbDatabaseManagerTest, CloseFinalizesStatementsLeftOpen) {
    sqlite3* handle = database.setupDatabase();
    ASSERT_NE(handle, nullptr);
    sqlite3_stmt* left = nullptr;
    // Left open on purpose, since SQLite refuses a plain close while a statement exists.
    // closeDatabase finalizes it, so the pointer must not be used or finalized again afterwards.
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT * FROM notes7", -1, &left, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(left), SQLITE_DONE);

    EXPECT_TRUE(database.closeDatabase());
    EXPECT_EQ(database.getDatabase(), nullptr);
    EXPECT_EQ(database.dbAccessor(), nullptr);
    EXPECT_TRUE(database.closeDatabase()) << "closing a closed database succeeds";
}

TEST_F(DbDatabaseManagerTest, ConnectionStillBusyAfterTheRetryStaysOpen) {
    sqlite3* handle = database.setupDatabase();
    ASSERT_NE(handle, nullptr);
    database.tables[0]->insertRecord(std::make_shared<Note>(1, "a", 0));
    // An unfinished backup from the connection keeps it busy; it is not a statement the close can finalize.
    Connection copy(home.library() + "/copy.sqlite");
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", handle, "main");
    ASSERT_NE(backup, nullptr);

    // A failed close must leave the handle and the runner in place, or the open connection would
    // be lost to its owner.
    EXPECT_FALSE(database.closeDatabase());
    EXPECT_EQ(database.getDatabase(), handle);
    ASSERT_NE(database.dbAccessor(), nullptr);
    EXPECT_EQ(database.dbAccessor()->getIntValue("SELECT COUNT(*) FROM notes7", {}), 1) << "still usable";

    // Ending the backup removes the only obstacle, so the same call now succeeds.
    sqlite3_backup_finish(backup);
    EXPECT_TRUE(database.closeDatabase());
}

TEST_F(DbDatabaseManagerTest, FileThatCannotBeMadeLeavesTheDatabaseClosed) {
    // The directory "missing" does not exist, and SQLite creates files but not directories.
    NoteDatabase nowhere("missing/notes.sqlite");
    auto table = nowhere.addNoteTable("notes7");
    EXPECT_EQ(nowhere.setupDatabase(), nullptr);
    EXPECT_EQ(nowhere.dbAccessor(), nullptr);
    // The table asks the database for its runner at the time of the call and gets null, so insert
    // and load do nothing.
    table->insertRecord(std::make_shared<Note>(1, "a", 0));
    DBRowList rows;
    table->loadAll(rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(nowhere.closeDatabase());
}

TEST_F(DbDatabaseManagerTest, FileThatIsNotADatabaseFailsEveryStatementAndStaysUntouched) {
    std::string garbage;
    // 200 times 40 characters gives 8000 bytes, well beyond the 100-byte header that SQLite
    // checks.
    for (int i = 0; i < 200; ++i) {
        garbage += "this is not a database, only some text. ";
    }
    { std::ofstream(path(), std::ios::binary) << garbage; }
    // Opening succeeds because SQLite does not look at the content until a statement needs it. A
    // non-null handle is thus no proof of a usable file.
    ASSERT_NE(database.setupDatabase(), nullptr);
    auto accessor = database.dbAccessor();
    ASSERT_NE(accessor, nullptr);

    EXPECT_EQ(accessor->executeSQL("SELECT * FROM notes7"), SQLITE_NOTADB);
    EXPECT_EQ(accessor->insert("INSERT INTO notes7(Sender) VALUES(?)", {pf::Number::numberWithInt(1)}), -1);
    EXPECT_EQ(accessor->update("UPDATE notes7 SET Sender = 2", {}), -1);
    // The failure answer 0 equals the version of a new file, so setup cannot tell the two apart by
    // this number. The byte comparison at the end shows that the text was not overwritten all the
    // same.
    EXPECT_EQ(accessor->getIntValue("PRAGMA user_version", {}), 0);
    DBRowList rows;
    database.tables[0]->insertRecord(std::make_shared<Note>(1, "a", 0));
    database.tables[0]->loadAll(rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(database.closeDatabase());
    EXPECT_EQ(fileBytes(path()), garbage);
}

TEST_F(DbDatabaseManagerTest, CorruptTablePageFailsItsStatementsWithoutCrashing) {
    ASSERT_NE(database.setupDatabase(), nullptr);
    // 50 titles of 200 characters make about 10000 bytes, which fit in one 32768-byte page. The
    // root page therefore holds all the rows, and damaging it hits the whole table.
    for (int i = 0; i < 50; ++i) {
        database.tables[0]->insertRecord(std::make_shared<Note>(i, std::string(200, 'n'), i));
    }
    const int rootPage =
        database.dbAccessor()->getIntValue("SELECT rootpage FROM sqlite_master WHERE name = 'notes7'", {});
    // Page 1 holds the schema, which must stay intact for the reopening below. The check also
    // catches 0, the answer of a failed lookup.
    ASSERT_GT(rootPage, 1);
    ASSERT_TRUE(database.closeDatabase());
    {
        std::fstream file(path(), std::ios::binary | std::ios::in | std::ios::out);
        // Pages are numbered from 1, so page 2 starts at byte 32768. The 64 bytes written there
        // destroy the page header, from which SQLite learns how to read the rest.
        file.seekp(static_cast<std::streamoff>(rootPage - 1) * 32768);
        file << std::string(64, '\xff');
    }

    // Setup still works, since it reads the version and the schema but no rows of notes7. The
    // damage appears only when the table itself is used.
    ASSERT_NE(database.setupDatabase(), nullptr);
    auto accessor = database.dbAccessor();
    DBRowList rows;
    database.tables[0]->loadAll(rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(accessor->insert("INSERT INTO notes7(Sender) VALUES(?)", {pf::Number::numberWithInt(1)}), -1);
    EXPECT_EQ(accessor->executeSQL("SELECT * FROM notes7"), SQLITE_CORRUPT);
    EXPECT_TRUE(database.tables[1]->upgrades.empty());
    EXPECT_TRUE(database.closeDatabase());
}
