// A publishing process killed outright: its queue is on disk already, and the next launch finds the upload again.
// The test program spawns a copy of itself (never a fork of the threaded test) that runs the child's part below.
#include "media/tests/TransferTestKit.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "media/transfer/ZRVideoTransferManager.h"
#include "platform/foundation/Paths.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace transfertest;

namespace {

constexpr const char* kChildHome = "KM_TRANSFER_CHILD_HOME";
constexpr const char* kChildMovie = "KM_TRANSFER_CHILD_MOVIE";
constexpr const char* kChildTest = "TransferCrashChild.DISABLED_PublishesThenWaitsToBeKilled";

// The child's part: publish, say so on the standard output, then wait (for the kill).
TEST(TransferCrashChild, DISABLED_PublishesThenWaitsToBeKilled) {
    const char* home = std::getenv(kChildHome);
    const char* movie = std::getenv(kChildMovie);
    if (!home || !movie) GTEST_SKIP() << "run by TransferCrashTest only";
    pf::RunLoopDriver driver;
    pf::Paths::setHome(home);
    ZRCoreServices::reset();
    ZRSetUpGlobals();
    ZRSignedInUserIdInterface::setShared(std::make_shared<FixedUserId>(kUserId));
    ZRVideoTransferManager::createSharedManagerWithDirectory(gCachesPath + "/clients/7", kUserId);
    const bool queued = ZRVideoTransferManager::sharedManager()->uploadVideoAtPath(movie, "Crash", 0, {});
    std::printf("%s\n", queued ? "queued" : "refused");
    std::fflush(stdout);
    // Serves the upload until the parent ends the process; a child whose parent went first ends with it, and the
    // limit only keeps a child of a parent that hangs from staying for ever.
    const pid_t parent = ::getppid();
    driver.runMainUntil([parent] { return ::getppid() != parent; }, 0, 600);
    ADD_FAILURE() << "the child was not killed";
}

class TransferCrashTest : public TransferTest {
protected:
    // Spawns the child on this home; its standard output comes back through the pipe.
    pid_t spawnChild(const std::string& movie, int* output) {
        char executable[4096];
        const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
        if (length <= 0) return -1;
        executable[length] = '\0';
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            // The child runs its one test whatever share of the cases this process was given.
            std::string entry = *e;
            if (entry.rfind("GTEST_TOTAL_SHARDS=", 0) != 0 && entry.rfind("GTEST_SHARD_INDEX=", 0) != 0)
                env.push_back(std::move(entry));
        }
        env.push_back(std::string(kChildHome) + "=" + home.path());
        env.push_back(std::string(kChildMovie) + "=" + movie);
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string filter = std::string("--gtest_filter=") + kChildTest;
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {executable, filter.data(), disabled.data(), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, executable, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (spawned != 0) {
            ::close(pipeFds[0]);
            return -1;
        }
        *output = pipeFds[0];
        return pid;
    }
    // Reads the child's output until a line says how publishing went (or the output ends).
    static std::string publishOutcome(int fd) {
        std::string text;
        char buffer[512];
        for (;;) {
            for (const char* word : {"queued\n", "refused\n"})
                if (text.find(word) != std::string::npos) return std::string(word, std::strlen(word) - 1);
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return "no answer: " + text;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
};

TEST_F(TransferCrashTest, AnUploadSurvivesAProcessKilledBeforeSignOut) {
    // The storage service never answers: the child is still uploading when it dies.
    storage.setDefaultHandler([](const pf::FakeHttpServer::Request&) {
        pf::FakeHttpServer::Response r;
        r.action = pf::FakeHttpServer::Action::Stall;
        return r;
    });
    const std::string movie = writeFile("crash.mp4", std::string(4000, 'k'));
    int output = -1;
    const pid_t child = spawnChild(movie, &output);
    ASSERT_GT(child, 0);
    const std::string outcome = publishOutcome(output);
    ::close(output);
    EXPECT_EQ(outcome, "queued");
    EXPECT_TRUE(storage.waitForRequests(1)) << "the child's upload arrives";
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The next launch on the same home.
    auto manager = ZRVideoTransferManager::initWithDirectory(gCachesPath + "/clients/7", kUserId);
    ASSERT_EQ(manager->transferItems().size(), 1u);
    auto item = manager->transferItems()[0];
    EXPECT_EQ(item->title(), "Crash");
    EXPECT_EQ(item->state(), ZRVideoTransferItem::kStateUploadFailed);
    EXPECT_EQ(pf::FileUtil::readFile(item->sourcePath()), std::string(4000, 'k'));
    EXPECT_FALSE(pf::FileUtil::exists(movie));
}

} // namespace
