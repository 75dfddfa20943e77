#pragma once
// For test programs: runs a reset before and after every test, so that no test has to remember to forget what it
// registered in process-wide slots. Call it from a namespace-scope initialiser in one file of the program:
//   [[maybe_unused]] const bool gReset = pf::resetAroundEachTest([] { Services::reset(); });
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace pf {

inline bool resetAroundEachTest(std::function<void()> reset) {
    class Listener : public ::testing::EmptyTestEventListener {
    public:
        explicit Listener(std::function<void()> fn) : mReset(std::move(fn)) {}
        void OnTestStart(const ::testing::TestInfo&) override { mReset(); }
        void OnTestEnd(const ::testing::TestInfo&) override { mReset(); }

    private:
        std::function<void()> mReset;
    };
    // Listeners join when the tests start, after every static initialiser has run.
    class Environment : public ::testing::Environment {
    public:
        explicit Environment(std::function<void()> fn) : mReset(std::move(fn)) {}
        void SetUp() override { ::testing::UnitTest::GetInstance()->listeners().Append(new Listener(mReset)); }

    private:
        std::function<void()> mReset;
    };
    ::testing::AddGlobalTestEnvironment(new Environment(std::move(reset)));
    return true;
}

} // namespace pf
