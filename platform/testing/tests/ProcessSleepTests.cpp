// The look at a sleeping process tells a wait without a time-out from one with a time-out, a sleep, a running thread
// and an armed timer.
#include "platform/testing/ProcessSleep.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/UniqueFd.h"
#include "platform/testing/RealTimeWait.h"

extern char** environ;

namespace {

// A child process running the command, its standard input the descriptor given; killed at the end.
struct Child {
    pid_t pid = -1;
    Child(std::vector<std::string> args, int input) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(ProcessSleep, AProcessReadingAPipeSleepsWithoutTimeoutAndOneInASleepDoesNot) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    pf::UniqueFd readEnd(pipe[0]), writeEnd(pipe[1]);
    Child reading({"cat"}, readEnd.get());
    Child sleeping({"sleep", "1000"}, -1);
    ASSERT_GT(reading.pid, 0);
    ASSERT_GT(sleeping.pid, 0);
    std::string why;
    EXPECT_TRUE(pf::waitInRealTime([&] { return pf::sleepsWithoutTimeout(reading.pid, &why); })) << why;
    // Once it sleeps, the sleep is what the look names.
    EXPECT_TRUE(pf::waitInRealTime([&] {
        return !pf::sleepsWithoutTimeout(sleeping.pid, &why) && why.find("(a sleep)") != std::string::npos;
    })) << why;
}

// In the caller's own process: the looking thread left out, a thread waiting on a condition without a time-out
// passes, one waiting with a time-out does not, nor does an armed timerfd.
TEST(ProcessSleep, InTheOwnProcessAWaitWithATimeoutOrAnArmedTimerIsSeen) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool timed = false;
    std::thread waiting([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!done) {
            if (timed) {
                changed.wait_for(lock, std::chrono::hours(1));
            } else {
                changed.wait(lock);
            }
        }
    });
    const pid_t self = ::gettid();
    std::string why;
    // Other threads of the test program (a sanitizer's) wait as they do; this one's wait is what changes.
    EXPECT_TRUE(pf::waitInRealTime([&] { return pf::sleepsWithoutTimeout(::getpid(), &why, self); })) << why;

    pf::UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC));
    ASSERT_TRUE(timer);
    itimerspec in{};
    in.it_value.tv_sec = 3600;
    ASSERT_EQ(::timerfd_settime(timer.get(), 0, &in, nullptr), 0);
    EXPECT_FALSE(pf::sleepsWithoutTimeout(::getpid(), &why, self));
    EXPECT_NE(why.find("an armed timerfd"), std::string::npos) << why;
    in.it_value.tv_sec = 0; // disarmed
    ASSERT_EQ(::timerfd_settime(timer.get(), 0, &in, nullptr), 0);
    EXPECT_TRUE(pf::waitInRealTime([&] { return pf::sleepsWithoutTimeout(::getpid(), &why, self); })) << why;

    {
        std::lock_guard<std::mutex> lock(mutex);
        timed = true;
    }
    changed.notify_all();
    EXPECT_TRUE(pf::waitInRealTime([&] {
        return !pf::sleepsWithoutTimeout(::getpid(), &why, self) && why.find("with a time-out") != std::string::npos;
    })) << why;

    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    waiting.join();
}

} // namespace
