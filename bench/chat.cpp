// The chat store on real files: a push of 1,000 messages over 50 peers, opening a 10,000-message conversation with
// all its older pages, and 1,000 sends with their receipts. Every statement the store runs on its connection is
// captured with SQLite's expanded statement trace (pragmas and transactions included); Debian's sqlite3 shell then
// runs that script on a copy of the same starting file, in the same run. Ours is timed in-process, the shell from
// its start to its end.
#include "bench/SqlTrace.h"
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "core/chat/ChatTables.h"
#include "core/chat/ChatVideoTransfer.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRChatPackets.h"
#include "core/chat/ZRChatServices.h"
#include "core/chat/ZRMessage.h"
#include "core/chat/ZRMessageManager.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRModelRegistration.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/base/Thread.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/PropertyList.h"
#include "platform/testing/TempHome.h"

namespace {

// The signed-in user's id. Session writes it to the account fixture, and the scenarios use it as
// sender or receiver to make a message outgoing or incoming.
constexpr std::uint32_t kMe = 7;

// The order matters: the value is the index into gTotals, and main prints its names in the same
// order.
enum class Scenario { Push, Open, Sends };

// Times are in seconds. ours and shell hold sums while BM_Chat loops and means once it ends;
// statements keeps the count of the last run.
struct Totals {
    double ours = 0;
    double shell = 0;
    std::size_t statements = 0;
};
Totals gTotals[3];

// Counts from one fixed start, so every run produces the same timestamps and a larger offset is a
// later message.
std::string timeText(int seconds) {
    return ZRChatTimeText(ZRChatTimeInterval(std::string("2013-07-15 08:00:00")) + seconds);
}

std::shared_ptr<ZRMessage> makeMessage(std::uint32_t sender, std::uint32_t receiver, std::uint32_t id, int second) {
    auto m = ZRMessage::create();
    m->setSenderId(sender);
    m->setReceiverId(receiver);
    m->setMsgId(id);
    m->setContent("message number " + std::to_string(id) + " with a few words of text, as people write them");
    m->setCreateTime(timeText(second));
    m->setAvatarUrl(std::string("http://img.example/avatar/") + std::to_string(sender) + ".jpg");
    return m;
}

// One signed-in app on its own home directory. home is declared first, so it exists before the
// constructor body runs and goes away after the destructor body has closed the database.
struct Session {
    pf::TempHome home;
    std::shared_ptr<ZRClient> client;
    Session() {
        ZRModelRegistration::registerModel();
        // The account file has to be in place before loadAuthorizationInfo below.
        benchRequire(
            pf::PropertyList::writeToFile(pf::dict({{"KMAccount", pf::str("13800000000")},
                                                    {"KMPassword", pf::str("E1DB6F0379E148A24BE84916D1457BD0")},
                                                    {"userId", pf::num(kMe)},
                                                    {"petName", pf::str("Me")}}),
                                          ZRClient::authorizationFilePath()),
            "writing a fixture file");
        client = ZRClient::create();
        client->loadAuthorizationInfo();
        // The lambda holds its own shared_ptr, so the client lives at least as long as the
        // provider does.
        ZRCoreServices::setClientProvider([c = client] { return c; });
        ZRChatServices::registerChat();
        // SQLite creates a missing database file but not its directory, so this comes before
        // setupDatabase.
        pf::FileUtil::createDirectories(home.library());
        DBMsgMgr::sharedInstance()->setupDatabase();
    }
    // These singletons outlive a Session, so they are reset here; otherwise the next iteration
    // would start with the previous one's state.
    ~Session() {
        DBMsgMgr::sharedInstance()->closeDatabase();
        ZRMessageManager::resetShared();
        ChatVideoTransfer::resetShared();
        ZRResetChatSingletons();
        ZRCoreServices::reset();
    }
    std::string file() const { return home.library() + "/TobbetMsg.sqlite"; }
};

// Only Open needs stored history. It is written before the trace and the clock start, so the
// seeding counts for neither side.
void prepare(Scenario scenario) {
    if (scenario != Scenario::Open) return;
    std::vector<std::shared_ptr<ZRMessage>> messages;
    for (int i = 1; i <= 10000; ++i) {
        // Every third id is outgoing, which gives 3,333 messages from kMe and 6,667 from peer 42,
        // all in one conversation. Times rise with the id in steps of 7 seconds.
        const bool mine = i % 3 == 0;
        messages.push_back(makeMessage(mine ? kMe : 42, mine ? 42 : kMe, static_cast<std::uint32_t>(i), i * 7));
    }
    ZRPacketRecvMsgRecv::didReceiveMessages(messages);
}

void workload(Scenario scenario) {
    switch (scenario) {
    case Scenario::Push: {
        std::vector<std::shared_ptr<ZRMessage>> messages;
        // Senders cycle through 1000 to 1049, so each peer gets 20 messages and neighbours in the
        // batch always belong to different peers.
        for (int i = 0; i < 1000; ++i)
            messages.push_back(
                makeMessage(1000 + static_cast<std::uint32_t>(i % 50), kMe, static_cast<std::uint32_t>(5000 + i), i));
        ZRPacketRecvMsgRecv::didReceiveMessages(messages);
        break;
    }
    case Scenario::Open: {
        auto manager = ZRMessageManager::shareMessageManager();
        manager->loadChatRecordWithUser(ZRUser::initWithUserId(42), false);
        // Asks for older pages until a call leaves the array's size unchanged. That last call,
        // which adds nothing, is part of the measured work too.
        for (std::size_t before = 0; manager->messageArray().size() != before;) {
            before = manager->messageArray().size();
            manager->loadMoreChatRecord();
        }
        break;
    }
    case Scenario::Sends: {
        auto manager = ZRMessageManager::shareMessageManager();
        // Nothing is seeded for this scenario, so the conversation with 43 has no earlier
        // messages.
        manager->loadChatRecordWithUser(ZRUser::initWithUserId(43), false);
        auto me = ZRCoreServices::currentUser();
        for (int i = 0; i < 1000; ++i) {
            auto m = manager->createMessageWithUser(me, "reply number " + std::to_string(i), ZRMessage::kTypeText);
            m->setReceiverId(43);
            m->setState(ZRMessage::kStateSending);
            manager->addMessageToArray(m);
            MessagesMgr::sharedInstance()->commitMessage(m);
            // The receipt is built from JSON text, as a reply would arrive, and carries the id the
            // message has after the commit. The signed cast prints an id with the top bit set as
            // negative: 4294967295 becomes -1. Building and parsing this text falls within our
            // time, while the shell only replays the SQL.
            auto envelope = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(
                R"({"response_header":{"status":0},"response":{"msgId":)" +
                std::to_string(static_cast<std::int32_t>(m->msgId())) + R"(,"sendTime":")" + timeText(i) + R"("}})"));
            auto receipt = ZRPacketRecvBase::createWithDictionary<ZRPacketMessageReceiptRecv>(envelope);
            // The handler is called directly, so each receipt is handled before the next message
            // is created.
            manager->onMessageReceiptOK(
                pf::Notification(ZRPacketMessageReceiptRecv::kOKNotification, receipt, nullptr));
        }
        break;
    }
    }
}

void runOnce(Scenario scenario, double& ours, double& shell, std::size_t& statements) {
    Session session;
    prepare(scenario);
    // The starting file, as both sides see it.
    auto db = DBMsgMgr::sharedInstance();
    // Closed before copying, so that the file is copied with no connection in the middle of using
    // it. The setup after reopening precedes the trace and therefore stays out of the script.
    db->closeDatabase();
    const std::string copy = session.home.tmp() + "/shell.sqlite";
    benchRequire(pf::FileUtil::writeFileAtomically(copy, *pf::FileUtil::readFile(session.file())),
                 "writing a fixture file");
    db->setupDatabase();

    std::string script;
    // The trace belongs to this one connection and writes into script through a raw pointer, so it
    // is switched off below before script is read or goes out of scope. Its cost is included in
    // our time.
    sqlite3_trace_v2(db->getDatabase(), SQLITE_TRACE_STMT, &bench::appendStatementToScript, &script);
    const auto start = std::chrono::steady_clock::now();
    workload(scenario);
    ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sqlite3_trace_v2(db->getDatabase(), 0, nullptr, nullptr);
    // Counts line ends, which equals the number of statements as long as each one takes a single
    // line.
    statements = static_cast<std::size_t>(std::count(script.begin(), script.end(), '\n'));

    const std::string scriptPath = session.home.tmp() + "/statements.sql";
    // The temporary stream is closed at the end of this statement, so the whole script is on disk
    // before the shell reads it.
    std::ofstream(scriptPath) << script;
    const std::string command = "sqlite3 '" + copy + "' < '" + scriptPath + "' > /dev/null";
    const auto shellStart = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::printf("shell failed\n");
    shell = std::chrono::duration<double>(std::chrono::steady_clock::now() - shellStart).count();
}

// Only the workload's time is reported, through SetIterationTime; building the Session, seeding
// and the shell run stay out of it.
template <Scenario S> void BM_Chat(benchmark::State& state) {
    Totals& totals = gTotals[static_cast<int>(S)];
    for (auto _ : state) {
        double ours = 0, shell = 0;
        runOnce(S, ours, shell, totals.statements);
        state.SetIterationTime(ours);
        totals.ours += ours;
        totals.shell += shell;
    }
    // Turns the sums into means in place, so this function must run once per scenario. Three runs
    // of 0.2 s sum to 0.6 and give 0.2; a second call would add to that 0.2 and yield about 0.27.
    // The fixed Iterations below keep the library from making trial runs first.
    totals.ours /= static_cast<double>(state.iterations());
    totals.shell /= static_cast<double>(state.iterations());
    state.counters["shell_ms"] = totals.shell * 1e3;
    state.counters["statements"] = static_cast<double>(totals.statements);
}

} // namespace

BENCHMARK(BM_Chat<Scenario::Push>)
    ->Name("chat_vs_sqlite3_shell/push_1000_over_50_peers")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// With a single iteration, the printed mean is just that one run.
BENCHMARK(BM_Chat<Scenario::Open>)
    ->Name("chat_vs_sqlite3_shell/open_10000_with_older_pages")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chat<Scenario::Sends>)
    ->Name("chat_vs_sqlite3_shell/1000_sends_with_receipts")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    pf::Thread::setMainThread();
    // Freed memory stays in the process, so that both sides are measured on their work rather than on the
    // allocator's give-back (see BenchMain.h).
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    // Free memory at the top of the heap is returned only once it exceeds 1 GiB. The setting
    // affects this process, not the shell it starts.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* names[] = {"push of 1,000 messages over 50 peers",
                           "opening a 10,000-message conversation with its older pages",
                           "1,000 sends with their receipts"};
    std::printf("\n");
    // A scenario left out by a benchmark filter keeps zero totals, and the check on shell then
    // prints ratio 0.00 instead of dividing by zero. Otherwise 30 ms against 24 ms prints 1.25.
    // The target is only printed: the exit code is 0 whatever the ratio.
    for (int i = 0; i < 3; ++i)
        std::printf("%s: ours %.1f ms, sqlite3 shell %.1f ms (%zu statements), ratio %.2f (target <= 1.50)\n", names[i],
                    gTotals[i].ours * 1e3, gTotals[i].shell * 1e3, gTotals[i].statements,
                    gTotals[i].shell > 0 ? gTotals[i].ours / gTotals[i].shell : 0.0);
    return 0;
}
