/*
 * Sends note records through a table into a real file and compares the result from two sides.
 * First the table reads its own rows back with plain and bound conditions, then the sqlite3
 * command line tool reads the same file independently. The row ids follow from the order of the
 * inserts, and later conditions depend on them. The database stays open while the tool runs, so
 * the writes must already be committed.
 */
#include "core/tests/db/DbTestSupport.h"

#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

using namespace dbtest;

namespace {

// Joins id and title, such as "3:third, changed", so one comparison covers identity, content and
// order.
std::vector<std::string> titles(const DBRowList& rows) {
    std::vector<std::string> result;
    for (const pf::Id& row : rows) {
        auto note = pf::as<Note>(row);
        result.push_back(note ? std::to_string(note->rowId) + ":" + note->title : "not a note");
    }
    return result;
}

} // namespace

// Rows written, changed, read back and removed through a table, in a real file that the sqlite3 shell then reads
// on its own.
TEST(DbRoundTrip, RowsThroughATableAreWhatTheSqliteShellReads) {
    pf::TempHome home;
    NoteDatabase database("notes.sqlite");
    auto notes = database.addNoteTable("notes7");
    ASSERT_NE(database.setupDatabase(), nullptr);

    notes->insertRecord(std::make_shared<Note>(7, "first", 1.5));
    notes->insertRecord(std::make_shared<Note>(8, "", 2.0));
    notes->insertRecord(std::make_shared<Note>(7, "third", 0.25));
    notes->insertRecord(std::make_shared<Note>(9, "it's \"quoted\"", 3.0));
    // ID 3 is the third insert. Row 1 has the same sender, 7, and must keep its title.
    notes->updateRecord(std::make_shared<Note>(7, "third, changed", 4.5), "WHERE ID = 3");
    // A condition value from outside is bound, never spliced.
    notes->removeRecordWithCondition("WHERE Title = ?", {pf::String::create("it's \"quoted\"")});
    // Matches no title as a bound value. Spliced into the text, its OR part would be true for
    // every row and empty the table.
    notes->removeRecordWithCondition("WHERE Title = ?", {pf::String::create("x' OR '1'='1")});

    DBRowList rows;
    notes->loadWithCondition(rows, "WHERE Sender = 7 ORDER BY ID");
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"1:first", "3:third, changed"}));
    rows.clear();
    notes->loadWithCondition(rows, "WHERE Title = ?", {pf::String::create("")});
    EXPECT_EQ(titles(rows), std::vector<std::string>{"2:"}) << "the null marker is stored as the empty text";
    rows.clear();
    notes->loadAll(rows);
    // Rows 1, 2 and 3 remain. The quoted title was row 4, which is also why sender 9 is no longer
    // found.
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_TRUE(notes->recordExistWithCondition("WHERE Sender = 8"));
    EXPECT_FALSE(notes->recordExistWithCondition("WHERE Sender = 9"));

    notes->removeRecordWithCondition("WHERE Sender = 8");
    const std::string file = home.library() + "/notes.sqlite";
    const std::string shell = "sqlite3 -batch -noheader -separator '|' '" + file + "' ";
    EXPECT_EQ(commandOutput(shell + "'.schema notes7'"), createNotesSql("notes7") + "\n");
    // Row 2 went with sender 8. The typeof column shows that titles are stored as text, and "calm"
    // is the mood that bindRecord supplies.
    EXPECT_EQ(commandOutput(shell + "'SELECT ID, Sender, Title, typeof(Title), Score, Mood FROM notes7 ORDER BY ID'"),
              "1|7|first|text|1.5|calm\n3|7|third, changed|text|4.5|calm\n");
    EXPECT_EQ(commandOutput(shell + "'PRAGMA user_version'"), "2\n");
    EXPECT_EQ(commandOutput(shell + "'PRAGMA page_size'"), "32768\n");

    notes->clearTable();
    rows.clear();
    notes->loadAll(rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(database.closeDatabase());
}
