/*
 * Tests how the event store keeps events in SQLite, sends them and recovers at start. The tests
 * call the store, wait for its queue with waitStore() or for all queues with settle(), then read
 * the same file through the sqlite3 shell. Sends reach a recording transport whose scripted status
 * decides whether events are deleted or wait again. In the rows, status 1 means waiting and 2
 * being sent, and send_count holds the failed attempts.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <mutex>

#include "platform/foundation/Array.h"
#include "platform/foundation/Literals.h"
#include "sdk/analytics/tests/ZtaTestSupport.h"
#include "sdk/analytics/zta/ZTA4QCCustomEvent.h"

namespace {

using namespace zta_test;

class ZtaStore : public ZtaTest {
protected:
    std::string db() const { return home.documents() + "/zozirov_analysis_qc.db"; }
    // Asks for the instance at each use, so after newProcess() a test gets the new store and not a
    // kept pointer to the old one.
    std::shared_ptr<ZTA4QCStore> store() { return ZTA4QCStore::getInstance(); }
    void waitStore() {
        store()->taskQueue()->sync([] {});
    }

    std::shared_ptr<ZTA4QCCustomEvent> event(const std::string& id, std::uint32_t ts) {
        auto e = std::make_shared<ZTA4QCCustomEvent>();
        e->setEventID(id);
        // A fixed time makes the load order predictable and lets a second event with the same
        // arguments give the same JSON.
        e->setTs(ts);
        return e;
    }
    void storeAll(const std::vector<std::pair<std::string, std::uint32_t>>& events) {
        for (const auto& [id, ts] : events)
            store()->storeEvent(event(id, ts), {});
        waitStore();
    }
    std::string rows() { return sqliteShell(db(), "select ts, status, send_count from events order by event_id"); }
    // Fills the events table with `count` rows through the shell in one transaction, the first `oldest` of them
    // at ts 1, then starts a new process that counts them.
    void prefill(int count, int oldest, const std::string& content = "{}") {
        // The store is opened first because it creates the table that the script fills.
        store();
        waitStore();
        // `content` is put unescaped between single quotes within a double-quoted shell argument,
        // so it must hold no quotes, dollar signs or backticks.
        std::string script = "BEGIN;";
        for (int i = 0; i < count; ++i)
            script += "insert into events(content, status, send_count, ts) values('" + content + "', 1, 0, " +
                      std::to_string(i < oldest ? 1 : 100 + i) + ");";
        script += "COMMIT;";
        sqliteShell(db(), script);
        newProcess();
        waitStore();
    }
};

TEST_F(ZtaStore, StoresLoadsOldestFirstAndCountsWaitingEvents) {
    // Stored out of time order, so the order 10, 20, 30 below comes from "ts" and not from
    // insertion.
    storeAll({{"c", 30}, {"a", 10}, {"b", 20}});
    EXPECT_EQ(store()->storedEventCount(), 3u);
    EXPECT_EQ(sqliteShell(db(), "select count(*) from events where status=1"), "3\n");
    std::vector<ZTA4QCStoreEvent> loaded;
    store()->loadCachedEvents(loaded);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].ts, 10u);
    EXPECT_EQ(loaded[1].ts, 20u);
    EXPECT_EQ(loaded[2].ts, 30u);
    EXPECT_EQ(loaded[0].content, event("a", 10)->toJsonString());
    EXPECT_EQ(loaded[0].status, 1u);

    // The limit keeps the two oldest, ts 10 and 20, as the rows marked below show.
    ZTA4QCConfig::getInstance().setMaxLoadEventCount(2);
    loaded.clear();
    store()->loadCachedEvents(loaded);
    EXPECT_EQ(loaded.size(), 2u);

    store()->updateEvents(loaded, 2);
    waitStore();
    // Only waiting events are counted, so marking two of the three as being sent leaves 1,
    // although all three rows still exist.
    EXPECT_EQ(store()->storedEventCount(), 1u);
    EXPECT_EQ(rows(), "30|1|0\n10|2|0\n20|2|0\n");
    store()->deleteEvents(loaded);
    waitStore();
    EXPECT_EQ(rows(), "30|1|0\n");
}

TEST_F(ZtaStore, TextsAreStoredExactlyAsGivenWithoutACap) {
    auto quoted = event("it's", 5);
    // Pasted into the statement text, the quote in the ID or the SQL fragment would break the
    // insert, and a length cap would cut off the tail after the 5,000 characters.
    quoted->setArgs(pf::arr({pf::str(std::string(5000, 'x') + "'; drop table events; --")}));
    store()->storeEvent(quoted, {});
    waitStore();
    const std::string json = quoted->toJsonString();
    ASSERT_GT(json.size(), 5000u);
    EXPECT_EQ(sqliteShell(db(), "select content from events"), json + "\n");
    EXPECT_EQ(store()->storedEventCount(), 1u);
}

TEST_F(ZtaStore, AFullStoreDropsEveryEventOfTheOldestSecondAndCountsAboveTheTruth) {
    // Rows 0 to 2 get ts 1 and the others 100 + i, so the next oldest time is 103.
    prefill(1024, 3);
    EXPECT_EQ(store()->storedEventCount(), 1024u);
    bool called = false;
    store()->storeEvent(event("new", 5000), [&] { called = true; });
    waitStore();
    EXPECT_TRUE(called);
    // 1024 rows, less the three of ts 1, plus the new one make 1022. The count kept in memory only
    // goes up by one, to 1025.
    EXPECT_EQ(sqliteShell(db(), "select count(*), min(ts) from events"), "1022|103\n");
    EXPECT_EQ(store()->storedEventCount(), 1025u); // above the true number until the next recount
    store()->updateEvents({}, 2);                  // any list task recounts
    waitStore();
    EXPECT_EQ(store()->storedEventCount(), 1022u);
}

TEST_F(ZtaStore, FailedSendsCountUntilTheThirdDeletes) {
    storeAll({{"a", 1}, {"b", 2}});
    transport->setDefault(RecordingTransport::status(500));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        store()->sendCachedEvents(-1);
        settle();
        const std::string expected =
            attempt < 3 ? "1|1|" + std::to_string(attempt) + "\n2|1|" + std::to_string(attempt) + "\n" : "";
        EXPECT_EQ(rows(), expected) << attempt;
    }
    // One request per call: both events travel in one body, and a failure starts no further send
    // by itself.
    EXPECT_EQ(transport->requests().size(), 3u);
    EXPECT_EQ(store()->storedEventCount(), 0u);
}

TEST_F(ZtaStore, TwoSendTasksBackToBackSendTheEventsOnceAndCountOneFailure) {
    storeAll({{"a", 1}, {"b", 2}});
    transport->setDefault(RecordingTransport::status(500));
    store()->sendCachedEvents(-1);
    // The first task has marked both rows as being sent, so the second finds nothing waiting.
    // Otherwise one failure would be counted twice.
    store()->sendCachedEvents(-1);
    settle();
    EXPECT_EQ(transport->requests().size(), 1u);
    EXPECT_EQ(rows(), "1|1|1\n2|1|1\n");
}

TEST_F(ZtaStore, SuccessfulSendsFollowOneAnotherUntilNothingWaits) {
    // 70 events go out in batches of 30, 30 and 10, which makes three requests.
    prefill(70, 0);
    store()->sendCachedEvents(-1);
    settle();
    ASSERT_EQ(transport->requests().size(), 3u);
    EXPECT_EQ(rows(), "");
    EXPECT_EQ(store()->storedEventCount(), 0u);

    // Nothing waiting: nothing is loaded or sent.
    store()->sendCachedEvents(-1);
    settle();
    EXPECT_EQ(transport->requests().size(), 3u);

    // A count: batches of at most 30, followed while enough wait.
    prefill(70, 0);
    store()->sendCachedEvents(40);
    settle();
    // The count of 40 does not end the sending at 40. All 70 rows go, and at 30 a request that
    // takes at least three more requests.
    EXPECT_GE(transport->requests().size(), 6u);
    EXPECT_EQ(rows(), "");
}

TEST_F(ZtaStore, OneEventRunsWithoutATransactionTwoWithin) {
    storeAll({{"a", 1}});
    std::vector<std::string> statements;
    std::mutex lock;
    // SQLite calls this on whichever thread runs the statement, so the list is guarded by the
    // mutex. It has to be a lambda without captures to serve as a C callback, and thus gets its
    // state through `context`.
    auto trace = [](unsigned, void* context, void* statement, void*) -> int {
        auto* out = static_cast<std::pair<std::vector<std::string>*, std::mutex*>*>(context);
        std::lock_guard<std::mutex> guard(*out->second);
        out->first->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
    };
    std::pair<std::vector<std::string>*, std::mutex*> context{&statements, &lock};
    sqlite3_trace_v2(store()->getDB(), SQLITE_TRACE_STMT, trace, &context);
    // Empties the list after counting, so each call covers only the statements since the last one.
    auto transactions = [&] {
        std::lock_guard<std::mutex> guard(lock);
        int n = 0;
        for (const auto& s : statements)
            n += s == "BEGIN TRANSACTION" ? 1 : 0;
        statements.clear();
        return n;
    };
    store()->sendCachedEvents(-1);
    settle();
    EXPECT_EQ(transactions(), 0);
    storeAll({{"b", 2}, {"c", 3}});
    store()->sendCachedEvents(-1);
    settle();
    // Storing "b" and "c" adds no transaction, since each event is inserted on its own.
    EXPECT_EQ(transactions(), 2); // the mark and the delete
    // Tracing must stop before `context` and the list it points to go out of scope.
    sqlite3_trace_v2(store()->getDB(), 0, nullptr, nullptr);
}

TEST_F(ZtaStore, EventsLeftBeingSentWaitAgainAtTheNextStart) {
    store();
    waitStore();
    EXPECT_EQ(pf::UserDefaults::standard()->integerForKey("ZTA4QC_SDK_DB_VER"), 1);
    // Status 2 imitates a process that ended in the middle of a send.
    sqliteShell(db(), "insert into events(content, status, send_count, ts) values('{}', 2, 1, 7);"
                      "insert into events(content, status, send_count, ts) values('{}', 1, 0, 8)");
    newProcess();
    waitStore();
    EXPECT_EQ(store()->storedEventCount(), 2u);
    // The interrupted event waits again with its send_count still 1: being cut off is not counted
    // as another failure.
    EXPECT_EQ(rows(), "7|1|1\n8|1|0\n");
}

TEST_F(ZtaStore, ACorruptFileAndAFileThatIsNoDatabaseAreMadeAnew) {
    enum Damage { PageCorrupt, NotADatabase };
    for (Damage damage : {PageCorrupt, NotADatabase}) {
        SCOPED_TRACE(damage == PageCorrupt ? "page corrupt" : "not a database");
        newProcess();
        ::unlink(db().c_str());
        // 200 rows of 200 bytes fill several pages, so there is data beyond the first 4096 bytes
        // to damage.
        prefill(200, 0, std::string(200, 'e'));
        // Lets go of the store before its file is overwritten.
        newProcess();
        {
            // The inner scope closes the stream, so the damage is written out before the store
            // opens the file.
            std::fstream file(db(), std::ios::in | std::ios::out | std::ios::binary);
            ASSERT_TRUE(file);
            if (damage == PageCorrupt) {
                file.seekp(4096); // every page after the first (the schema) becomes garbage
                const std::string garbage(64 * 4096, '\xA5');
                file.write(garbage.data(), garbage.size());
            } else {
                // Replaces the start of the file, where SQLite expects its header.
                const std::string text = "this file holds plain text, not a database ";
                for (int i = 0; i < 200; ++i)
                    file.write(text.data(), text.size());
            }
        }
        store();
        settle();
        EXPECT_EQ(store()->storedEventCount(), 0u);
        storeAll({{"after", 1}});
        EXPECT_EQ(store()->storedEventCount(), 1u);
        // A count of 1 shows that none of the 200 earlier rows came through.
        EXPECT_EQ(sqliteShell(db(), "pragma integrity_check; select count(*) from events"), "ok\n1\n");
    }
}

TEST_F(ZtaStore, CloseWaitsForAStatementAndALaterUseOpensAgain) {
    storeAll({{"a", 1}});
    // Not waited for, so close() can meet this insert while it is still queued or running.
    store()->storeEvent(event("b", 2), {});
    store()->close(); // never cuts the insert that may be running
    waitStore();
    EXPECT_EQ(sqliteShell(db(), "select count(*) from events"), "2\n");
    EXPECT_EQ(store()->getStoredEventsNum(), 2u);
}

} // namespace
