#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sdk/analytics/zta/ZTA4QCStoreEvent.h"
#include "sdk/analytics/zta/ZTA4QCUser.h"

struct sqlite3;
class ZTA4QCDataConfig;
class ZTA4QCEvent;
namespace pf {
class DispatchQueue;
}

// A value bound to a statement's placeholder: an integer or a text, stored as given.
using ZTA4QCSqlValue = std::variant<long long, std::string>;
// The rows of a query, each a list of its column texts (NULL columns as empty texts).
using ZTA4QCSqlRows = std::vector<std::vector<std::string>>;

// The SDK's SQLite store "zozirov_analysis_qc.db" in Documents: its events, its user record and its online
// configuration. Tasks run one at a time on the serial queue "ZTA4QCStatStore"; every statement runs under the
// process-wide lock "__ZTA4QC_LOCK__", which also orders closing the database after a statement in progress.
class ZTA4QCStore : public std::enable_shared_from_this<ZTA4QCStore> {
public:
    static constexpr const char* kDatabaseName = "zozirov_analysis_qc.db";
    static constexpr const char* kDbVersionKey = "ZTA4QC_SDK_DB_VER";
    static constexpr const char* kQueueLabel = "ZTA4QCStatStore";

    static std::shared_ptr<ZTA4QCStore> getInstance();
    // Forgets the store after closing its database (tests: a new process).
    static void resetForTesting();

    ~ZTA4QCStore();

    // Statement runners. Values are bound to the statement's placeholders. updateDatabase answers the SQLite
    // result (0 for success) or -1 without a database, and makes a corrupt database (11) or a file that is no
    // database (26) anew.
    int updateDatabase(const std::string& statement, const std::vector<ZTA4QCSqlValue>& values = {});
    // -1 without a database or rows; else the result, with every row whose first column is not NULL appended.
    static int ztaSqlQuery(sqlite3* db, ZTA4QCSqlRows* rows, const std::string& statement,
                           const std::vector<ZTA4QCSqlValue>& values = {});
    static int ztaSqlExec(sqlite3* db, const std::string& statement, const std::vector<ZTA4QCSqlValue>& values = {});

    void initDB();
    // The connection, opened on first use; null when it cannot be opened (the next call tries again).
    sqlite3* getDB();
    void closeDB();
    // Closes the database at termination, after any statement in progress.
    void close();
    void deleteDB();
    std::string databasePath() const;

    std::uint32_t getStoredEventsNum();
    std::uint32_t storedEventCount() const { return numStoredEvents.load(); }

    // Queued: stores the event's JSON (dropping every event of the oldest second first when full), then runs
    // the callback.
    void storeEvent(std::shared_ptr<ZTA4QCEvent> event, std::function<void()> callback);
    // Queued: sends up to maxLoadEventCount waiting events, marked as being sent before they go; n is -1 for
    // all, or a number of events.
    void sendCachedEvents(int n);
    // Appends up to maxLoadEventCount waiting events, oldest first.
    void loadCachedEvents(std::vector<ZTA4QCStoreEvent>& events);
    // Queued list tasks.
    void updateEvents(std::vector<ZTA4QCStoreEvent> events, std::uint32_t status);
    void deleteEvents(std::vector<ZTA4QCStoreEvent> events);
    void updateSendFailedEvents(std::vector<ZTA4QCStoreEvent> events);

    // Queued: updates the user row of the record's uid.
    void storeUser(const ZTA4QCUser& user);
    // The user record, made and inserted when the table is empty; nothing when the table cannot give one. On
    // the store's own queue it reads at once.
    std::optional<ZTA4QCUser> loadUser();
    // Queued: replaces the configuration row of the record's type.
    void storeConfig(const std::shared_ptr<ZTA4QCDataConfig>& config);
    // Hands every stored configuration record to the callback, in the order the query gives them.
    void loadConfig(const std::function<void(const std::shared_ptr<ZTA4QCDataConfig>&)>& callback);

    const std::shared_ptr<pf::DispatchQueue>& taskQueue() const { return mTaskQueue; }

private:
    ZTA4QCStore();

    enum class ListTask { Mark, Delete, FailedSend };
    // Runs a list task at once, on the calling thread.
    void runListTask(const std::vector<ZTA4QCStoreEvent>& events, ListTask task, std::uint32_t status);
    void queueListTask(std::vector<ZTA4QCStoreEvent> events, ListTask task, std::uint32_t status);
    void sendCachedEventsNow(int n);
    std::optional<ZTA4QCUser> readUser();

    std::shared_ptr<pf::DispatchQueue> mTaskQueue;
    sqlite3* mDb = nullptr;
    std::atomic<std::uint32_t> numStoredEvents{0};
};
