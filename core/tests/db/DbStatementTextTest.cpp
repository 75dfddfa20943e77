/*
 * Pins down the exact SQL a table builds, by tracing a raw connection while each table operation
 * runs once or twice. The table reaches the connection through a function that hands out its
 * runner, so the second test can return null instead and show that the operations then do nothing.
 * Spacing is part of the comparison, which makes a harmless change to the SQL text fail here too.
 */
#include "core/tests/db/DbTestSupport.h"

#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

using namespace dbtest;

// Every statement a table assembles, as the connection sees it run.
TEST(DbStatementText, TableStatementsRunVerbatim) {
    pf::TempHome home;
    Connection db(home.library() + "/texts.sqlite");
    ASSERT_NE(db.get(), nullptr);
    auto accessor = std::make_shared<DBAccessor>(db.get());
    // The function holds its own copy of the shared pointer, so the runner lives as long as the
    // table needs it.
    auto table = BaseTable::create<NoteTable>("messages7", [accessor] { return accessor; });
    StatementTrace trace;
    trace.attach(db.get());

    table->createTable("messages7");
    table->insertRecord(std::make_shared<Note>(3, "hello", 1.5));
    table->updateRecord(std::make_shared<Note>(3, "again", 2.5), "WHERE ID = 1");
    // A space is put before the condition in any case, so the leading one here gives two in the
    // expected text.
    table->updateRecord(std::make_shared<Note>(3, "again", 2.5), " WHERE ID = 1");
    DBRowList rows;
    table->loadWithCondition(rows, "WHERE Sender = 3");
    // Adds to rows without clearing it: one row from the condition and the same row again make the
    // two checked below.
    table->loadAll(rows);
    EXPECT_TRUE(table->recordExistWithCondition("WHERE ID = 1"));
    table->removeRecordWithCondition("WHERE ID = 2");
    table->clearTable();

    const std::vector<std::string> expected = {
        "CREATE TABLE messages7 (ID INTEGER PRIMARY KEY UNIQUE DEFAULT 0,Sender INTEGER   DEFAULT 0,"
        "Title TEXT   DEFAULT '',Score REAL   DEFAULT 0.0,Mood TEXT   DEFAULT 'calm');",
        "INSERT INTO messages7(Sender, Title, Score, Mood) VALUES(?, ?, ?, ?);",
        "UPDATE messages7 SET Sender = ?, Title = ?, Score = ?, Mood = ? WHERE ID = 1",
        "UPDATE messages7 SET Sender = ?, Title = ?, Score = ?, Mood = ?  WHERE ID = 1",
        "SELECT ID, Sender, Title, Score, Mood FROM messages7 WHERE Sender = 3;",
        "SELECT  ID,  Sender,  Title,  Score,  Mood FROM messages7;",
        "SELECT 1 FROM messages7 WHERE ID = 1",
        "DELETE FROM messages7 WHERE ID = 2",
        "DELETE from messages7",
    };
    // Compared before the COUNT query further down, which runs on the same traced connection and
    // would add an entry.
    EXPECT_EQ(trace.statements, expected);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(pf::as<Note>(rows[0])->title, "again");
    EXPECT_EQ(db.rows("SELECT COUNT(*) FROM messages7"), std::vector<std::string>{"0"});
}

// A table runs nothing at all while it has no runner (the database is closed).
TEST(DbStatementText, TableWithoutRunnerDoesNothing) {
    // A null runner stands for a closed database. The function is asked at each use, so the table
    // itself can be created without one.
    auto table = BaseTable::create<NoteTable>("notes", [] { return std::shared_ptr<DBAccessor>(); });
    table->createTable("notes");
    table->insertRecord(std::make_shared<Note>(1, "x", 0));
    DBRowList rows;
    table->loadWithCondition(rows, "");
    table->loadAll(rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(table->recordExistWithCondition(""));
    // The five field definitions come from initFields and need no connection.
    EXPECT_EQ(table->fields().size(), 5u);
}
