#pragma once

// What the settings screens' tests share: the goldens folder, cells by their text, the request bodies the app server
// received, replies, and the shared waiting indicator's text.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "widgets/controls/ZRActivityView.h"

namespace settingstest {

inline std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

// The table cell that shows the text.
inline pf::UITableViewCell* cellShowing(pf::UIDriver& driver, const std::string& text) {
    pf::UIView* view = driver.findText(text);
    while (view && !dynamic_cast<pf::UITableViewCell*>(view)) {
        view = view->superview();
    }
    EXPECT_NE(view, nullptr) << text;
    return static_cast<pf::UITableViewCell*>(view);
}

inline pf::Id json(const std::string& text) {
    return pf::PlatformJson::JSONObjectWithData(text);
}

// The bodies of the frames of the command the app server received so far.
inline std::vector<pf::Id> bodies(apptest::ShellScreenFixture& fx, std::uint32_t command) {
    std::vector<pf::Id> result;
    for (const auto& frame : fx.appServer.frames(command)) {
        result.push_back(json(frame.body));
    }
    return result;
}

// A reply envelope with the status and, for a refusal, the message.
inline std::string reply(int status, const std::string& info = {}) {
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":")" + info +
           R"("},"response":{}})";
}

// The waiting indicator's text while it shows; empty without one.
inline std::string waitingText() {
    auto activity = ZRViewController::sharedActivityView();
    if (!activity || !activity->superview()) {
        return {};
    }
    return activity->textLabel() ? activity->textLabel()->text() : std::string();
}

inline bool waiting() {
    auto activity = ZRViewController::sharedActivityView();
    return activity && activity->superview();
}

} // namespace settingstest
