#pragma once

#include "platform/base/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TimeZone.h"
#include "platform/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The main string table's text of the key.
inline std::string localized(const char* key) {
    return pf::Bundle::main()->localizedString(key);
}

// A test on a fake clock, in the device time zone Asia/Shanghai (UTC+8).
class FakeClockInShanghai : public ::testing::Test {
protected:
    void SetUp() override {
        previous = pf::Clock::shared();
        clock = std::make_shared<pf::FakeClock>();
        pf::Clock::setShared(clock);
        pf::TimeZone::setDefault("Asia/Shanghai");
    }
    void TearDown() override {
        pf::Clock::setShared(previous);
        pf::TimeZone::resetDefault();
    }

    std::shared_ptr<pf::Clock> previous;
    std::shared_ptr<pf::FakeClock> clock;
};
