// The ZTA analytics store: 1,024 events stored one by one into an empty store and 1,024 into a full store (the
// oldest second dropped before each insert), beside Debian's sqlite3 shell running the same statements from a
// script on a file of its own, in the same run. Every store is one commit in both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DispatchQueue.h"
#include "platform/base/Thread.h"
#include "platform/testing/TempHome.h"
#include "sdk/analytics/zta/ZTA4QCConfig.h"
#include "sdk/analytics/zta/ZTA4QCCustomEvent.h"
#include "sdk/analytics/zta/ZTA4QCStore.h"

namespace {

constexpr int kEvents = 1024;

struct Results {
    double oursEmpty = 0, shellEmpty = 0, oursFull = 0, shellFull = 0; // seconds per store
} gResults;

std::vector<std::shared_ptr<ZTA4QCCustomEvent>> makeEvents(std::uint32_t firstTs) {
    std::vector<std::shared_ptr<ZTA4QCCustomEvent>> events;
    for (int i = 0; i < kEvents; ++i) {
        auto e = std::make_shared<ZTA4QCCustomEvent>();
        e->setEventID("requireApi");
        e->setSid(12345);
        e->setTs(firstTs + static_cast<std::uint32_t>(i));
        events.push_back(e);
    }
    return events;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string insertOf(const std::shared_ptr<ZTA4QCCustomEvent>& event) {
    return "insert into events(content, status, send_count,ts) values(" + quoted(event->toJsonString()) + ", 1, 0, " +
           std::to_string(event->ts()) + ");\n";
}

constexpr const char* kSchema =
    "create table if not exists events(event_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, content TEXT, status "
    "INTEGER, send_count INTEGER, ts INTEGER);\n";

// Stores the events through the SDK's store and answers the seconds the stores took (after any prefill).
double runOurs(bool full) {
    pf::TempHome home;
    ZTA4QCStore::resetForTesting();
    auto store = ZTA4QCStore::getInstance();
    store->taskQueue()->sync([] {});
    if (full) {
        std::string script = "BEGIN;\n";
        for (const auto& e : makeEvents(1000))
            script += insertOf(e);
        script += "COMMIT;\n";
        std::ofstream(home.tmp() + "/prefill.sql") << script;
        const std::string command = "sqlite3 '" + store->databasePath() + "' < '" + home.tmp() + "/prefill.sql'";
        if (std::system(command.c_str()) != 0) std::printf("prefill failed\n");
        ZTA4QCStore::resetForTesting();
        store = ZTA4QCStore::getInstance();
        store->taskQueue()->sync([] {}); // counts 1,024 waiting events
    }
    auto events = makeEvents(100000);
    const auto start = std::chrono::steady_clock::now();
    for (const auto& e : events)
        store->storeEvent(e, {});
    store->taskQueue()->sync([] {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ZTA4QCStore::resetForTesting();
    return seconds;
}

// Runs the same statements in Debian's sqlite3 shell and answers the seconds it took.
double runShell(bool full) {
    pf::TempHome home;
    const std::string db = home.documents() + "/shell.db";
    std::string setup = std::string(kSchema);
    if (full) {
        setup += "BEGIN;\n";
        for (const auto& e : makeEvents(1000))
            setup += insertOf(e);
        setup += "COMMIT;\n";
    }
    std::ofstream(home.tmp() + "/setup.sql") << setup;
    if (std::system(("sqlite3 '" + db + "' < '" + home.tmp() + "/setup.sql'").c_str()) != 0) std::printf("setup\n");
    std::string script;
    for (const auto& e : makeEvents(100000)) {
        if (full) script += "delete from events where ts in (select min(ts) from events);\n";
        script += insertOf(e);
    }
    std::ofstream(home.tmp() + "/stores.sql") << script;
    const std::string command = "sqlite3 '" + db + "' < '" + home.tmp() + "/stores.sql'";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::printf("shell failed\n");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs ours and then the shell, so both see the same load on the disk; the time reported is ours.
template <bool Full> void BM_Stores(benchmark::State& state) {
    double ours = 0;
    double shell = 0;
    for (auto _ : state) {
        const double seconds = runOurs(Full);
        state.SetIterationTime(seconds);
        ours += seconds;
        shell += runShell(Full);
    }
    const double runs = static_cast<double>(state.iterations()) * kEvents;
    state.counters["ours_us_per_commit"] = ours / runs * 1e6;
    state.counters["shell_us_per_commit"] = shell / runs * 1e6;
    (Full ? gResults.oursFull : gResults.oursEmpty) = ours / runs;
    (Full ? gResults.shellFull : gResults.shellEmpty) = shell / runs;
}

} // namespace

BENCHMARK(BM_Stores<false>)
    ->Name("ZTA4QCStore_vs_sqlite3_shell/1024_stores_empty")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stores<true>)
    ->Name("ZTA4QCStore_vs_sqlite3_shell/1024_stores_full")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    pf::Thread::setMainThread();
    ::setenv("KM_INFO_ZRWiFiInterfaceName", "lo", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto line = [](const char* name, double ours, double shell) {
        std::printf(
            "%s: ours %.1f us per store (one commit each), sqlite3 shell %.1f us, ratio %.2f (target <= 1.30)\n", name,
            ours * 1e6, shell * 1e6, shell > 0 ? ours / shell : 0.0);
    };
    std::printf("\n");
    line("1,024 stores into an empty store", gResults.oursEmpty, gResults.shellEmpty);
    line("1,024 stores at a full store", gResults.oursFull, gResults.shellFull);
    return 0;
}
