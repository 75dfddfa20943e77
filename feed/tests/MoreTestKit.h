#pragma once

// What the more menu's tests share: the goldens of a screen, the parsed body of a request and the pictures of a
// grid.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "app/testing/ShellScreenFixture.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRActivityModel.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/activity/ZRUserActivityGridCell.h"
#include "feed/tests/FeedListTestKit.h"
#include "feed/tests/FeedTestKit.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/ZRSnapshotView.h"

namespace moretest {

using feedtest::picturesLoaded;

// The describe() text and the scale-2 picture of the key window, against the feed's goldens; a shot for KM_UI_SHOTS.
inline void expectScreen(apptest::ShellScreenFixture& fx, const std::string& name) {
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), name, fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), name + "@2", pf::Renderer::render(2));
    fx.driver.screenshot(name, 2);
}

inline std::shared_ptr<pf::Dictionary> bodyOf(const pf::FakeAppServer::Frame& frame) {
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(frame.body));
}

// The body holds exactly the numbers given (coordinates to within a millionth).
inline void expectNumbers(const pf::FakeAppServer::Frame& frame, const std::map<std::string, double>& expected) {
    auto body = bodyOf(frame);
    ASSERT_NE(body, nullptr) << frame.body;
    EXPECT_EQ(body->count(), expected.size()) << frame.body;
    for (const auto& [key, value] : expected) {
        auto number = body->numberForKey(key);
        ASSERT_NE(number, nullptr) << key << " in " << frame.body;
        EXPECT_NEAR(number->doubleValue(), value, 1e-6) << key << " in " << frame.body;
    }
}

// The client's popular and nearby models outlive a sign-out with their records and gender: each test starts them
// empty and at all genders.
inline void resetSharedListModels(apptest::ShellScreenFixture& fx) {
    auto client = fx.client();
    for (const auto& model : {client->dayPopActivitiesModel(), client->weekPopActivitiesModel(),
                              client->nearbyPopActivitiesModel(), client->nearbyActivitiesModel()}) {
        if (auto activities = std::dynamic_pointer_cast<ZRActivityModel>(model)) {
            activities->clearAllData();
            activities->setGender(0);
        }
    }
}

} // namespace moretest
