/*
 * Keeps events, the user record and configuration records in one SQLite file. Most writes run as
 * tasks on the store's serial queue, which fixes their order, while the process-wide lock guards
 * the connection and each statement. An event is inserted as waiting, marked as sending before its
 * batch goes to the dispatcher, and then deleted or set back to waiting according to the result.
 * numStoredEvents mirrors the number of waiting events, so that limits and follow-up sends are
 * decided without a query.
 */
#include "sdk/analytics/zta/ZTA4QCStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <mutex>

#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/analytics/zta/ZTA4QCConfig.h"
#include "sdk/analytics/zta/ZTA4QCDataConfig.h"
#include "sdk/analytics/zta/ZTA4QCDispatcher.h"
#include "sdk/analytics/zta/ZTA4QCEvent.h"
#include "sdk/analytics/zta/ZTA4QCHelper.h"
#include "sdk/analytics/zta/ZTA4QCSingleton.h"
#include "sdk/analytics/zta/ZTA4QCTime.h"

namespace {

// The process-wide lock "__ZTA4QC_LOCK__": held while a statement runs and while the connection opens or
// closes. Recursive, so a caller may hold it around a runner that takes it again. Never destroyed.
std::recursive_mutex& ztaLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// AUTOINCREMENT keeps an id from being given out again within one database file, so a late mark or
// delete for a sent batch cannot hit a newer event.
constexpr const char* kCreateEvents = "create table if not exists events(event_id INTEGER PRIMARY KEY AUTOINCREMENT "
                                      "NOT NULL, content TEXT, status INTEGER, send_count INTEGER, ts INTEGER)";
constexpr const char* kCreateUser =
    "create table if not exists user(uid TEXT, user_type INTEGER, app_ver TEXT, ts INTEGER, PRIMARY KEY(uid))";
// The type is the primary key, so "replace into" keeps one record per type.
constexpr const char* kCreateConfig = "create table if not exists config(type INTEGER, content TEXT, md5sum TEXT, "
                                      "version INTEGER, PRIMARY KEY(type))";
// The new status is bound first, the old one second.
constexpr const char* kResetSending = "update events set status=?  where status = ?";
constexpr const char* kCountWaiting = "select count(*) from events where status=?";
// Removes all rows that share the smallest time: with times 100, 100 and 105 both rows of 100 go.
constexpr const char* kDropOldest = "delete from events where ts in (select min(ts) from events)";
constexpr const char* kInsertEvent = "insert into events(content, status, send_count,ts) values(?, ?, ?, ?)";
constexpr const char* kLoadBatch =
    "select event_id, content, status, send_count,ts from events where status = ? order by ts limit ?";
constexpr const char* kMark = "update events set status = ? where event_id = ?";
constexpr const char* kRetryLater = "update events set status=?,send_count=? where event_id = ?";
constexpr const char* kDelete = "delete from events where event_id = ?";
constexpr const char* kReadUser = "select uid,user_type,app_ver,ts from user";
constexpr const char* kInsertUser = "insert into user values(?, ?, ?, ?)";
constexpr const char* kUpdateUser = "update user set user_type=?,app_ver=?,ts=? where uid=?";
constexpr const char* kStoreConfig = "replace into config(type, content, md5sum, version) values(?, ?, ?, ?)";
constexpr const char* kReadConfigs = "select type, content, md5sum, version from config;";

// Prepares, binds and steps one statement; every row goes to `row` when given. The SQLite result.
int runStatement(sqlite3* db, const std::string& text, const std::vector<ZTA4QCSqlValue>& values, ZTA4QCSqlRows* rows) {
    std::lock_guard<std::recursive_mutex> guard(ztaLock());
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        // Finalizing a null statement does nothing, so this holds whether or not prepare made one.
        sqlite3_finalize(statement);
        return rc;
    }
    for (std::size_t i = 0; i < values.size() && rc == SQLITE_OK; ++i) {
        // SQLite numbers parameters from 1, so values[0] fills the first question mark.
        const int index = static_cast<int>(i + 1);
        if (const auto* number = std::get_if<long long>(&values[i]))
            rc = sqlite3_bind_int64(statement, index, *number);
        else {
            const auto& value = std::get<std::string>(values[i]);
            // SQLITE_STATIC makes SQLite read the text in place without copying. That holds
            // because `values` outlives the statement, which is finalized before this function
            // returns.
            rc = sqlite3_bind_text64(statement, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
        }
    }
    // A failed binding leaves its error in rc, so the statement is not stepped at all. Otherwise
    // stepping goes on until SQLITE_DONE or an error.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW || rows == nullptr) continue;
        // A row whose first column is NULL is left out of the result.
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL) continue;
        const int columns = sqlite3_column_count(statement);
        std::vector<std::string> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // The text is fetched before its length, because sqlite3_column_bytes() then counts
            // the bytes of that UTF-8 form. Numbers come out as text too, and a NULL becomes an
            // empty string.
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            row.emplace_back(bytes ? std::string(bytes, sqlite3_column_bytes(statement, c)) : std::string());
        }
        rows->push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    // Maps the normal end to SQLITE_OK, so callers test for one success value.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Reads back a number that runStatement() returned as text. Empty or non-numeric text gives 0.
long long integerOf(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

std::shared_ptr<ZTA4QCStore> ZTA4QCStore::getInstance() {
    return ZTA4QCSingleton<ZTA4QCStore>::slot().getOrMake([] {
        std::shared_ptr<ZTA4QCStore> store(new ZTA4QCStore);
        // Called here and not in the constructor, because initDB() needs weak_from_this(), which
        // works only once a shared pointer owns the store.
        store->initDB();
        return store;
    });
}

void ZTA4QCStore::resetForTesting() {
    if (auto store = ZTA4QCSingleton<ZTA4QCStore>::slot().take()) {
        // Lets the queued tasks finish first; a task running after close() would open the
        // connection again through getDB().
        store->mTaskQueue->sync([] {});
        store->close();
    }
}

ZTA4QCStore::ZTA4QCStore() : mTaskQueue(pf::DispatchQueue::createSerial(kQueueLabel)) {}

ZTA4QCStore::~ZTA4QCStore() {
    closeDB();
}

std::string ZTA4QCStore::databasePath() const {
    return pf::Paths::documentsDirectory() + "/" + kDatabaseName;
}

// Opens the file at first need and again after closeDB(). The result is null when the file cannot
// be opened, and the next call tries once more.
sqlite3* ZTA4QCStore::getDB() {
    std::lock_guard<std::recursive_mutex> guard(ztaLock());
    if (mDb != nullptr) return mDb;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it must be closed; closing
        // null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    mDb = db;
    return mDb;
}

void ZTA4QCStore::closeDB() {
    std::lock_guard<std::recursive_mutex> guard(ztaLock());
    if (mDb == nullptr) return;
    sqlite3_close_v2(mDb);
    // Cleared so that the next getDB() opens a new connection and does not use the closed one.
    mDb = nullptr;
}

void ZTA4QCStore::close() {
    closeDB();
}

void ZTA4QCStore::deleteDB() {
    // The lock is recursive, so closeDB() can take it again. Holding it throughout keeps other
    // threads from opening the file between the closing and the unlinking.
    std::lock_guard<std::recursive_mutex> guard(ztaLock());
    closeDB();
    // The rollback journal goes with the database; one left behind could be played back into the
    // new file of the same name.
    const std::string path = databasePath();
    ::unlink(path.c_str());
    ::unlink((path + "-journal").c_str());
}

// Gives SQLite's result, or -1 when there is no connection.
int ZTA4QCStore::updateDatabase(const std::string& statement, const std::vector<ZTA4QCSqlValue>& values) {
    int rc;
    {
        // Held from getDB() to the end of the statement, so another thread cannot close the
        // connection in between.
        std::lock_guard<std::recursive_mutex> guard(ztaLock());
        sqlite3* db = getDB();
        if (db == nullptr) return -1;
        rc = runStatement(db, statement, values, nullptr);
    }
    // A damaged file is replaced by an empty one with fresh tables, which loses the stored events,
    // user and configuration. The statement is not run again; the caller still gets the error.
    if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) {
        deleteDB();
        initDB();
    }
    return rc;
}

int ZTA4QCStore::ztaSqlQuery(sqlite3* db, ZTA4QCSqlRows* rows, const std::string& statement,
                             const std::vector<ZTA4QCSqlValue>& values) {
    // Accepting null here lets callers pass getDB() directly and see a failed opening as -1.
    if (db == nullptr || rows == nullptr) return -1;
    return runStatement(db, statement, values, rows);
}

int ZTA4QCStore::ztaSqlExec(sqlite3* db, const std::string& statement, const std::vector<ZTA4QCSqlValue>& values) {
    if (db == nullptr) return -1;
    return runStatement(db, statement, values, nullptr);
}

// May run again after the file was replaced: the tables are created only if they do not exist.
void ZTA4QCStore::initDB() {
    {
        std::lock_guard<std::recursive_mutex> guard(ztaLock());
        sqlite3* db = getDB();
        if (db == nullptr) return;
        auto defaults = pf::UserDefaults::standard();
        // integerForKey() gives 0 for a key that is not set, so the version is written once and
        // later starts leave it alone.
        if (defaults->integerForKey(kDbVersionKey) == 0) {
            defaults->setInteger(1, kDbVersionKey);
            defaults->synchronize();
        }
        ztaSqlExec(db, kCreateEvents);
        ztaSqlExec(db, kCreateUser);
        ztaSqlExec(db, kCreateConfig);
    }
    // Events left being sent by an ended process wait again.
    std::weak_ptr<ZTA4QCStore> weak = weak_from_this();
    // At first use this is queued before getInstance() hands the store out, so it runs ahead of
    // the tasks callers queue and cannot reset a batch of this process. The weak pointer keeps the
    // task from holding the store alive.
    mTaskQueue->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->updateDatabase(kResetSending, {ZTA4QCStoreEvent::kWaiting, ZTA4QCStoreEvent::kSending});
        self->numStoredEvents = self->getStoredEventsNum();
    });
}

std::uint32_t ZTA4QCStore::getStoredEventsNum() {
    std::lock_guard<std::recursive_mutex> guard(ztaLock());
    ZTA4QCSqlRows rows;
    // A failed query, also one without a connection, counts as no waiting events.
    if (ztaSqlQuery(getDB(), &rows, kCountWaiting, {ZTA4QCStoreEvent::kWaiting}) != SQLITE_OK) return 0;
    if (rows.size() != 1 || rows[0].size() != 1) return 0;
    return static_cast<std::uint32_t>(integerOf(rows[0][0]));
}

// The callback runs on the store's queue after the attempt, also for a null event or a failed
// insert, so it does not tell whether the event was kept.
void ZTA4QCStore::storeEvent(std::shared_ptr<ZTA4QCEvent> event, std::function<void()> callback) {
    auto self = shared_from_this();
    mTaskQueue->async([self, event = std::move(event), callback = std::move(callback)] {
        if (event) {
            // Checked before inserting: with a limit of 100 and 100 events waiting, the oldest go
            // first and the new one is then added.
            if (self->numStoredEvents.load() >= ZTA4QCConfig::getInstance().maxStoreEventCount())
                self->updateDatabase(kDropOldest);
            // The text is made now, on the store's queue, and stored; later sends use that text
            // and do not encode the event again.
            const std::string json = event->toJsonString();
            if (!json.empty() && self->updateDatabase(kInsertEvent, {json, ZTA4QCStoreEvent::kWaiting, 0LL,
                                                                     static_cast<long long>(event->ts())}) == SQLITE_OK)
                ++self->numStoredEvents;
        }
        if (callback) callback();
    });
}

// Appends the oldest waiting events to `events`, up to the configured batch size, and leaves their
// status alone. The caller marks them.
void ZTA4QCStore::loadCachedEvents(std::vector<ZTA4QCStoreEvent>& events) {
    std::lock_guard<std::recursive_mutex> guard(ztaLock());
    ZTA4QCSqlRows rows;
    const long long limit = ZTA4QCConfig::getInstance().maxLoadEventCount();
    ztaSqlQuery(getDB(), &rows, kLoadBatch, {ZTA4QCStoreEvent::kWaiting, limit});
    for (const auto& row : rows) {
        if (row.size() != 5) continue;
        ZTA4QCStoreEvent event;
        event.eventId = static_cast<std::uint32_t>(integerOf(row[0]));
        event.content = row[1];
        event.status = static_cast<std::uint32_t>(integerOf(row[2]));
        event.sendCount = static_cast<std::uint32_t>(integerOf(row[3]));
        event.ts = static_cast<std::uint32_t>(integerOf(row[4]));
        events.push_back(std::move(event));
    }
}

// `n` steers the follow-up sends, not the batch size: below 0 goes on while batches succeed and
// events wait, 0 sends one batch, above 0 is a target number of events.
void ZTA4QCStore::sendCachedEvents(int n) {
    auto self = shared_from_this();
    mTaskQueue->async([self, n] { self->sendCachedEventsNow(n); });
}

void ZTA4QCStore::sendCachedEventsNow(int n) {
    // The mirrored count answers this without a query when nothing waits.
    if (!ZTA4QCConfig::getInstance().statEnable() || numStoredEvents.load() == 0) return;
    std::vector<ZTA4QCStoreEvent> events;
    loadCachedEvents(events);
    if (events.empty()) return;
    // Marked before the batch goes, so a send task queued behind this one cannot load the same events.
    runListTask(events, ListTask::Mark, ZTA4QCStoreEvent::kSending);
    std::vector<std::string> texts;
    texts.reserve(events.size());
    for (const auto& event : events)
        texts.push_back(event.content);
    std::weak_ptr<ZTA4QCStore> weak = weak_from_this();
    // Runs on the dispatcher's queue, so the steps below go back to the store's queue as tasks. It
    // keeps a copy of the events for their ids and send counts. If the store is gone the rows stay
    // marked as sending until initDB() resets them.
    ZTA4QCDispatcher::getInstance()->send(std::move(texts), [weak, events, n](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        if (!ok) {
            // A failure ends the chain: the events are counted as failed and no further batch is
            // asked for here.
            self->updateSendFailedEvents(events);
            return;
        }
        // Queued before the follow-up sends, so on the serial queue the sent rows are deleted
        // before the next batch is loaded.
        self->deleteEvents(events);
        const int loaded = static_cast<int>(events.size());
        if (n < 0) self->sendCachedEvents(-1);
        // Asks for the rest of the target: with n = 30 and 10 events sent, 20 are still wanted.
        if (n > 0 && loaded < n) self->sendCachedEvents(n - loaded);
        // The count leaves out the batch just sent, which was marked as sending. With n = 10 and
        // 12 others waiting, another round of 10 is queued.
        if (n >= 1 && self->numStoredEvents.load() >= static_cast<std::uint32_t>(n)) self->sendCachedEvents(n);
    });
}

void ZTA4QCStore::updateEvents(std::vector<ZTA4QCStoreEvent> events, std::uint32_t status) {
    queueListTask(std::move(events), ListTask::Mark, status);
}

void ZTA4QCStore::deleteEvents(std::vector<ZTA4QCStoreEvent> events) {
    queueListTask(std::move(events), ListTask::Delete, 0);
}

void ZTA4QCStore::updateSendFailedEvents(std::vector<ZTA4QCStoreEvent> events) {
    queueListTask(std::move(events), ListTask::FailedSend, 0);
}

void ZTA4QCStore::queueListTask(std::vector<ZTA4QCStoreEvent> events, ListTask task, std::uint32_t status) {
    auto self = shared_from_this();
    mTaskQueue->async([self, events = std::move(events), task, status] { self->runListTask(events, task, status); });
}

// Must run on the store's queue: sendCachedEventsNow() calls it directly because it is already
// there, the others go through queueListTask().
void ZTA4QCStore::runListTask(const std::vector<ZTA4QCStoreEvent>& events, ListTask task, std::uint32_t status) {
    // Several updates share one transaction and so one commit; a single statement is a transaction
    // by itself.
    const bool transaction = events.size() > 1;
    if (transaction) updateDatabase("BEGIN TRANSACTION");
    const std::uint32_t maxRetry = ZTA4QCConfig::getInstance().maxSendRetryCount();
    for (const auto& event : events) {
        const long long id = event.eventId;
        int rc = SQLITE_OK;
        switch (task) {
        case ListTask::Mark:
            rc = updateDatabase(kMark, {static_cast<long long>(status), id});
            break;
        case ListTask::Delete:
            rc = updateDatabase(kDelete, {id});
            break;
        case ListTask::FailedSend: {
            // With a limit of 3, the first and second failures store counts 1 and 2 and the event
            // waits again; the third gives 3, which is not below 3, and deletes it. Limits of 0
            // and 1 both delete at the first failure.
            const std::uint32_t count = event.sendCount + 1;
            rc = count < maxRetry ? updateDatabase(kRetryLater, {ZTA4QCStoreEvent::kWaiting, count, id})
                                  : updateDatabase(kDelete, {id});
            break;
        }
        }
        // The first failure leaves the remaining events untouched, while END TRANSACTION below
        // still commits the updates made before it, if the transaction is still open.
        if (rc != SQLITE_OK) break;
    }
    if (transaction) updateDatabase("END TRANSACTION");
    // Counted anew from the table, because marking, retrying and deleting change the number of
    // waiting rows in different ways.
    numStoredEvents = getStoredEventsNum();
}

// Updates the row that readUser() inserted, found by uid; without such a row nothing is written.
// The task holds its own copy of the user, so the caller may go on changing its record.
void ZTA4QCStore::storeUser(const ZTA4QCUser& user) {
    auto self = shared_from_this();
    mTaskQueue->async([self, user] {
        self->updateDatabase(kUpdateUser, {static_cast<long long>(user.userType), user.appVer.value_or(std::string()),
                                           static_cast<long long>(user.tagTime), user.uid});
    });
}

// Waits for the tasks queued before it, so the result includes their writes. A caller must not
// hold a lock that those tasks need, which is why getUser() frees its own first.
std::optional<ZTA4QCUser> ZTA4QCStore::loadUser() {
    std::optional<ZTA4QCUser> user;
    // On the store's own queue this runs at once, without waiting for the queue.
    mTaskQueue->sync([&] { user = readUser(); });
    return user;
}

std::optional<ZTA4QCUser> ZTA4QCStore::readUser() {
    ZTA4QCSqlRows rows;
    {
        std::lock_guard<std::recursive_mutex> guard(ztaLock());
        // A failed query is kept apart from an empty table, so an error does not lead to a new
        // user being inserted.
        if (ztaSqlQuery(getDB(), &rows, kReadUser) != SQLITE_OK) return std::nullopt;
    }
    // First use: the user is made from the device id with type 0 and tagged now. It is returned
    // even if the insert fails.
    if (rows.empty()) {
        const ZTA4QCEnv& env = ZTA4QCHelper::getInstance()->getEnv();
        ZTA4QCUser user;
        user.uid = env.deviceid;
        user.userType = 0;
        user.appVer = env.app_version;
        user.tagTime = zta::nowSeconds32();
        updateDatabase(kInsertUser, {user.uid, 0LL, *user.appVer, static_cast<long long>(user.tagTime)});
        return user;
    }
    // More than one user row is ambiguous and gives nothing.
    if (rows.size() != 1 || rows[0].size() != 4) return std::nullopt;
    ZTA4QCUser user;
    user.uid = rows[0][0];
    user.userType = static_cast<std::int32_t>(integerOf(rows[0][1]));
    user.appVer = rows[0][2];
    user.tagTime = static_cast<std::uint32_t>(integerOf(rows[0][3]));
    return user;
}

// A null record is ignored. The others are written later on the store's queue, where the fields
// are read, and replace the stored record of the same type.
void ZTA4QCStore::storeConfig(const std::shared_ptr<ZTA4QCDataConfig>& config) {
    if (!config) return;
    auto self = shared_from_this();
    mTaskQueue->async([self, config] {
        self->updateDatabase(kStoreConfig, {static_cast<long long>(config->type()), config->content(), config->md5(),
                                            static_cast<long long>(config->version())});
    });
}

// Reads on the caller's thread, not through the queue, so writes still queued are not seen. Rows
// are copied under the lock and the callback runs after it is released. A failed query gives no
// rows and so no callback.
void ZTA4QCStore::loadConfig(const std::function<void(const std::shared_ptr<ZTA4QCDataConfig>&)>& callback) {
    ZTA4QCSqlRows rows;
    {
        std::lock_guard<std::recursive_mutex> guard(ztaLock());
        ztaSqlQuery(getDB(), &rows, kReadConfigs);
    }
    for (const auto& row : rows) {
        if (row.size() != 4) continue;
        auto config = std::make_shared<ZTA4QCDataConfig>();
        config->setType(static_cast<std::uint32_t>(integerOf(row[0])));
        config->setContent(row[1]);
        config->setMd5(row[2]);
        config->setVersion(static_cast<std::uint32_t>(integerOf(row[3])));
        if (callback) callback(config);
    }
}
