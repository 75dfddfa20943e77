#pragma once

// What the user centres' tests share: the goldens folder, the bodies of the frames the app server received, the
// replies of the user's video list (command 6) built from a user's fields and a number of videos, the waiting
// indicator's text, and a centre pushed over a root screen and loaded.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/packets/ZRCommand.h"
#include "feed/tests/FeedListTestKit.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/ZRActivityView.h"

namespace usercentretest {

inline std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

inline pf::Id json(const std::string& text) {
    return pf::PlatformJson::JSONObjectWithData(text);
}

// The bodies of the frames of the command the app server received so far, parsed.
inline std::vector<std::shared_ptr<pf::Dictionary>> bodies(apptest::ShellScreenFixture& fx, std::uint32_t command) {
    std::vector<std::shared_ptr<pf::Dictionary>> result;
    for (const auto& frame : fx.appServer.frames(command)) {
        result.push_back(std::dynamic_pointer_cast<pf::Dictionary>(json(frame.body)));
    }
    return result;
}

inline std::size_t frameCount(apptest::ShellScreenFixture& fx, std::uint32_t command) {
    return fx.appServer.frames(command).size();
}

// A reply envelope with the status, the message and the response object's members (JSON text without braces).
inline std::string reply(int status, const std::string& response = {}, const std::string& info = {}) {
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":")" + info +
           R"("},"response":{)" + response + "}}";
}

// The fields of a user in the server's words.
struct UserFields {
    std::uint32_t userId = 21;
    std::string nickName = "Ann";
    unsigned sex = 2;
    unsigned age = 23;
    std::string signature = "Sea, sand and slow mornings";
    std::string avatar;     // "pic"; none when empty
    std::string background; // "backgroundUrl"; none when empty
    unsigned attentions = 12;
    unsigned fans = 34;
    unsigned flowers = 56;
    unsigned relation = 0;
    bool isblack = false;
    std::string extra; // more members, JSON text beginning with ","
};

inline std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

inline std::string userJson(const UserFields& u) {
    std::string text = R"({"userId":)" + std::to_string(u.userId) + R"(,"petName":)" + quoted(u.nickName) +
                       R"(,"sex":)" + std::to_string(u.sex) + R"(,"age":)" + std::to_string(u.age) +
                       R"(,"signature":)" + quoted(u.signature) + R"(,"attentions":)" + std::to_string(u.attentions) +
                       R"(,"fans":)" + std::to_string(u.fans) + R"(,"flowers":)" + std::to_string(u.flowers) +
                       R"(,"relation":)" + std::to_string(u.relation) + R"(,"isblack":)" + (u.isblack ? "1" : "0");
    if (!u.avatar.empty()) {
        text += R"(,"pic":)" + quoted(u.avatar);
    }
    if (!u.background.empty()) {
        text += R"(,"backgroundUrl":)" + quoted(u.background);
    }
    return text + u.extra + "}";
}

// One video of a list; its picture from the base URL's "v/clip<n>.jpg" (n cycling through 1 to 8) when a base is
// given.
inline std::string videoJson(std::uint32_t videoId, const std::string& title, const std::string& mediaBase = {}) {
    std::string text = R"({"videoId":)" + std::to_string(videoId) + R"(,"title":)" + quoted(title) +
                       R"(,"praiseNum":3,"commentNum":1,"playNum":9,"dateTime":"2026-12-01 10:00:00")";
    if (!mediaBase.empty()) {
        const std::string clip = "clip" + std::to_string(1 + videoId % 8);
        text += R"(,"videoPic":)" + quoted(mediaBase + "/v/" + clip + ".jpg") + R"(,"url":)" +
                quoted(mediaBase + "/v/" + clip + ".mp4");
    }
    return text + "}";
}

// The reply of command 6: the user, `videoCount` videos (ids from 900) and one page.
inline std::string userActivitiesReply(const UserFields& user, int videoCount, const std::string& mediaBase = {}) {
    std::string videos;
    for (int i = 0; i < videoCount; ++i) {
        videos += (i ? "," : "") +
                  videoJson(900 + static_cast<std::uint32_t>(i), "Video " + std::to_string(i + 1), mediaBase);
    }
    return reply(0, R"("userInfo":)" + userJson(user) + R"(,"pageInfo":{"currentPage":1,"totalPage":1,"totalCount":)" +
                        std::to_string(videoCount) + R"(},"videoList":[)" + videos + "]");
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

using feedtest::picturesLoaded;

// A picture of the size in points at scale 1: green hills under a pale sky, with a sun at the upper right.
inline std::shared_ptr<const pf::UIImage> picture(pf::CGFloat width, pf::CGFloat height) {
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(width, height), true, 1);
    auto context = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetFillColorWithColor(context, pf::UIColor::colorWithRed(0.55f, 0.75f, 0.9f, 1));
    pf::CGContextFillRect(context, pf::CGRectMake(0, 0, width, height));
    pf::CGContextSetFillColorWithColor(context, pf::UIColor::colorWithRed(1, 0.85f, 0.45f, 1));
    pf::CGContextFillEllipseInRect(context, pf::CGRectMake(width * 0.7f, height * 0.12f, width * 0.12f, width * 0.12f));
    pf::CGContextSetFillColorWithColor(context, pf::UIColor::colorWithRed(0.3f, 0.6f, 0.35f, 1));
    pf::CGContextFillEllipseInRect(context, pf::CGRectMake(-width * 0.3f, height * 0.55f, width, height));
    pf::CGContextSetFillColorWithColor(context, pf::UIColor::colorWithRed(0.2f, 0.45f, 0.28f, 1));
    pf::CGContextFillEllipseInRect(context, pf::CGRectMake(width * 0.3f, height * 0.65f, width, height));
    return pf::UIGraphicsEndImageContextTakingImage();
}

// Pushes the screen over a plain root screen, animated, and lets the push finish.
inline void pushOverRoot(apptest::ShellScreenFixture& fx, const std::shared_ptr<pf::UIViewController>& screen) {
    auto root = ZRViewController::create<ZRViewController>();
    fx.show(root);
    fx.navigation->pushViewController(screen, true);
    fx.settle();
}

} // namespace usercentretest
