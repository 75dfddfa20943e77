// The chat screens on real files, in the running app signed in against the demo fixture, beside Debian's sqlite3
// shell running the statements they ran, in the same run.
//
// - Opening a 10,000-message conversation: the chat screen made and pushed, up to its first laid-out frame.
// - 100 pulls for older messages on that screen: each the header's trigger (15 older messages read) and the table's
//   reload with the layout that follows. The screen waits 0.5 s before it reloads; that pause is not counted: the
//   benchmark reloads and lays out at once, as the delayed reload does.
// - A list of 500 conversations: the conversation list made, pushed, loaded and laid out.
//
// Every statement the chat store runs on its connection during a part is captured with SQLite's expanded statement
// trace; the shell then runs that script on a copy of the file as it was when the part began (the connection closed
// for the copy). Ours is timed in-process, the shell from its start to its end. Target: each at most 1.5 x the
// shell.
#include "bench/SqlTrace.h"
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main/startup/ZRAppStartup.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/KMTabBarController.h"
#include "app/signin/KMHomePageGuidePanel.h"
#include "app/signin/ZRAppIntroPanel.h"
#include "bench/BenchMain.h"
#include "bench/BenchRunLoop.h"
#include "core/chat/ChatTables.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRChatPackets.h"
#include "core/chat/ZRMessage.h"
#include "core/chat/ZRMessageManager.h"
#include "core/client/ZRAuthorizationInfo.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "demo/servers/DemoServers.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/testing/TableNameResolver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"
#include "social/chat/ChatViewController.h"
#include "social/conversations/KMChatHistoryViewController.h"
#include "widgets/controls/ZRTableView.h"

namespace {

constexpr std::uint32_t kMe = 7;
// Ann, whom the seed knows (command 6), so her chat asks nothing the fixture does not answer.
constexpr std::uint32_t kPeer = 21;
constexpr int kConversationMessages = 10000;
constexpr int kPulls = 100;
constexpr int kListRows = 500;

enum Part { kOpen, kPulls_, kList, kPartCount };
const char* const kPartNames[kPartCount] = {"opening a 10,000-message chat to its first laid-out frame",
                                            "100 pulls for older messages, each to the reloaded table",
                                            "a 500-row conversation list loaded and laid out"};

struct Figures {
    double ours = 0;
    double shell = 0;
    std::size_t statements = 0;
};
Figures gFigures[kPartCount];

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The passes until no layout or display is pending.
void layOut() {
    benchRunMainUntil([] { return !pf::ViewPasses::pending(); }, 5);
    pf::ViewPasses::flush();
}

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
    return m;
}

// The app, started as a returning user's (the intro and the guide seen, the account stored) and signed in against
// the demo fixture.
struct App {
    pf::TempHome home;
    pf::LoopbackOnlyNames names;
    std::unique_ptr<demo::DemoServers> servers;
    std::shared_ptr<AppDelegate> delegate;

    App() {
        auto defaults = pf::UserDefaults::standard();
        defaults->setInteger(ZRAppIntroPanel::kEnteredPage, ZRAppIntroPanel::kDisplayedPageKey);
        defaults->setBool(true, KMHomePageGuidePanel::kDisplayedKey);
        benchRequire(defaults->synchronize(), "the user defaults");
        auto stored = pf::Dictionary::create(
            {{ZRAuthorizationKeys::kAccount, pf::String::create(demo::DemoServers::kAccount)},
             {ZRAuthorizationKeys::kPassword, pf::String::create(demo::DemoServers::kPasswordHash)},
             {"userId", pf::Number::numberWithInt(static_cast<int>(kMe))},
             {"petName", pf::String::create("Demo")}});
        benchRequire(pf::PropertyList::writeToFile(stored, ZRClient::authorizationFilePath()),
                     "the stored authorization");
        servers = std::make_unique<demo::DemoServers>(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
        benchRequire(servers->loadError().empty(), "the demo seed");
        benchRequire(demo::DemoServers::foreignHostKeys().empty(), "Info keys naming only this machine");
        ZRAppStartup::run();
        delegate = std::make_shared<AppDelegate>();
        auto& application = pf::UIApplication::sharedApplication();
        application.setDelegate(delegate);
        application.launch();
        benchRequire(benchRunMainUntil(
                         [] {
                             const auto& user = ZRClient::sharedClient()->currentUser();
                             return user && user->isAuthorized();
                         },
                         20),
                     "the seeded account's sign-in");
        // The sign-in's push of Ann's and Bo's messages is stored.
        benchRunMainUntil([] { return false; }, 1);
        layOut();
    }

    pf::UINavigationController& navigation() const {
        auto tabs = delegate->tabBarController();
        auto* navigation = tabs ? dynamic_cast<pf::UINavigationController*>(tabs->selectedViewController()) : nullptr;
        benchRequire(navigation != nullptr, "the selected tab's navigation");
        return *navigation;
    }
    std::string file() const { return home.library() + "/TobbetMsg.sqlite"; }
};

// One part: the work traced and timed, then the shell on a copy of the starting file.
void measure(App& app, Part part, const std::function<void()>& work) {
    auto db = DBMsgMgr::sharedInstance();
    db->closeDatabase();
    const std::string copy = app.home.tmp() + "/shell.sqlite";
    const auto bytes = pf::FileUtil::readFile(app.file());
    benchRequire(bytes && pf::FileUtil::writeFileAtomically(copy, *bytes), "the copy of the starting file");
    db->setupDatabase();

    std::string script;
    sqlite3_trace_v2(db->getDatabase(), SQLITE_TRACE_STMT, &bench::appendStatementToScript, &script);
    const double start = now();
    work();
    const double ours = now() - start;
    sqlite3_trace_v2(db->getDatabase(), 0, nullptr, nullptr);

    const std::string scriptPath = app.home.tmp() + "/statements.sql";
    std::ofstream(scriptPath) << script;
    const std::string command = "sqlite3 '" + copy + "' < '" + scriptPath + "' > /dev/null";
    const double shellStart = now();
    benchRequire(std::system(command.c_str()) == 0, "the sqlite3 shell");
    const double shell = now() - shellStart;
    Figures& figures = gFigures[part];
    figures.ours += ours;
    figures.shell += shell;
    figures.statements = static_cast<std::size_t>(std::count(script.begin(), script.end(), '\n'));
}

// The app of the run. Like the start-up benchmark, the run does not wind the app's threads and the fixture's servers
// down: the process ends once the figures are printed, and only the home folder is removed.
App* gApp = nullptr;

void BM_ChatScreens(benchmark::State& state) {
    for (auto _ : state) {
        benchRequire(gApp == nullptr, "one run");
        gApp = new App();
        App& app = *gApp;
        auto& navigation = app.navigation();

        // The long conversation with Ann, and 500 other conversations for the list.
        std::vector<std::shared_ptr<ZRMessage>> messages;
        for (int i = 1; i <= kConversationMessages; ++i) {
            const bool mine = i % 3 == 0;
            messages.push_back(makeMessage(mine ? kMe : kPeer, mine ? kPeer : kMe, static_cast<std::uint32_t>(i), i));
        }
        for (int i = 0; i < kListRows - 2; ++i) {
            messages.push_back(makeMessage(1000 + static_cast<std::uint32_t>(i), kMe,
                                           static_cast<std::uint32_t>(20000 + i), kConversationMessages + i));
        }
        ZRPacketRecvMsgRecv::didReceiveMessages(messages);
        messages.clear();
        layOut();

        std::shared_ptr<ChatViewController> chat;
        measure(app, kOpen, [&] {
            chat = ChatViewController::createWithUser(ZRUser::initWithUserId(kPeer), false);
            navigation.pushViewController(chat, false);
            layOut();
        });
        benchRequire(chat && chat->tableView() && chat->tableView()->numberOfRowsInSection(0) > 0,
                     "the chat's first rows");

        measure(app, kPulls_, [&] {
            for (int pull = 0; pull < kPulls; ++pull) {
                chat->chatRefreshOnTriggerRefresh();
                chat->tableView()->reloadData();
                layOut();
            }
        });
        // The screen's own delayed reloads and header stops, untimed.
        benchRunMainUntil([] { return false; }, 0.7);
        navigation.popToRootViewControllerAnimated(false);
        layOut();
        chat.reset();

        std::shared_ptr<KMChatHistoryViewController> list;
        measure(app, kList, [&] {
            list = pf::UIViewController::create<KMChatHistoryViewController>();
            navigation.pushViewController(list, false);
            layOut();
        });
        benchRequire(list && list->messages().size() == static_cast<std::size_t>(kListRows), "the 500 rows");
        navigation.popToRootViewControllerAnimated(false);
        layOut();
        list.reset();

        state.SetIterationTime(gFigures[kOpen].ours);
    }
    for (auto& figures : gFigures) {
        figures.ours /= static_cast<double>(state.iterations());
        figures.shell /= static_cast<double>(state.iterations());
    }
}

} // namespace

BENCHMARK(BM_ChatScreens)
    ->Name("chat_screens_vs_sqlite3_shell/open_pull_list")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("KM_RESOURCES_DIR", KM_APP_BUNDLE_DIR, 1);
    pf::unsetProxyEnvironment();
    pf::Thread::setMainThread();
    pf::registerFFmpegBackend();
    // Freed memory stays in the process, so that both sides are measured on their work (see BenchMain.h).
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    int failed = 0;
    for (int i = 0; i < kPartCount; ++i) {
        const double ratio = gFigures[i].shell > 0 ? gFigures[i].ours / gFigures[i].shell : 0.0;
        failed += ratio > 1.5 ? 1 : 0;
        std::printf("%s: ours %.1f ms, sqlite3 shell %.1f ms (%zu statements), ratio %.2f (target <= 1.50)\n",
                    kPartNames[i], gFigures[i].ours * 1e3, gFigures[i].shell * 1e3, gFigures[i].statements, ratio);
    }
    std::printf("%d of %d parts over the target\n", failed, static_cast<int>(kPartCount));
    std::fflush(stdout);
    if (gApp) {
        std::error_code ignored;
        std::filesystem::remove_all(gApp->home.path(), ignored);
    }
    std::_Exit(0);
}
