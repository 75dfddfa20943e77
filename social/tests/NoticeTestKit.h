#pragma once

// What the tests of the notice centre and the reply screens share: notices as the server sends them, the replies
// of the notice commands, the request bodies as parsed JSON, and swipes on rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/model/ZRNotice.h"
#include "core/packets/ZRCommand.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITableViewCell.h"

namespace noticetest {

using apptest::ShellScreenFixture;

constexpr std::uint32_t kNotices = ZRCommand::Notices;
constexpr std::uint32_t kDeleteNotice = ZRCommand::DeleteNotice;
constexpr std::uint32_t kSubmit = ZRCommand::SubmitComment;

inline std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

// One notice as the server lists it. The clock of the tests starts at 2014-01-01 00:00:00.
struct Notice {
    int id;
    int type;
    int senderId;
    std::string name;
    std::string content;
    int videoId = 0;
    std::string time = "2013-12-31 23:20:00";
    std::optional<std::string> avatar;
    std::optional<std::string> snapshot;
};

// Notice `id` of type `type` from user 100 + id ("Sender <id>"), on video 500 + id, with a content for comments.
inline Notice notice(int id, int type = 3) {
    Notice n{id,           type,        100 + id, "Sender " + std::to_string(id), "", 500 + id, "2013-12-31 23:20:00",
             std::nullopt, std::nullopt};
    if (type == 3) {
        n.content = "Comment " + std::to_string(id);
    }
    return n;
}

// `count` comment notices from `firstId` on.
inline std::vector<Notice> notices(int firstId, int count) {
    std::vector<Notice> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(notice(firstId + i));
    }
    return list;
}

inline std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
    }
    return out + "\"";
}

inline std::string noticeJson(const Notice& n) {
    std::string json = "{\"id\":" + std::to_string(n.id) + ",\"type\":" + std::to_string(n.type) +
                       ",\"sender_id\":" + std::to_string(n.senderId) + ",\"petName\":" + quoted(n.name) +
                       ",\"content\":" + quoted(n.content) + ",\"videoId\":" + std::to_string(n.videoId) +
                       ",\"update_time\":" + quoted(n.time);
    if (n.avatar) {
        json += ",\"pic\":" + quoted(*n.avatar);
    }
    if (n.snapshot) {
        json += ",\"videoPic\":" + quoted(*n.snapshot);
    }
    return json + "}";
}

inline std::string statusReply(int status, const std::string& response = "{}") {
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":"refused"},"response":)" +
           response + "}";
}

inline std::string noticesReply(const std::vector<Notice>& list, int page = 1) {
    std::string items;
    for (const auto& n : list) {
        items += (items.empty() ? "" : ",") + noticeJson(n);
    }
    return statusReply(0, R"({"pageInfo":{"currentPage":)" + std::to_string(page) + R"(},"dataList":[)" + items + "]}");
}

inline std::shared_ptr<ZRNotice> noticeRecord(const Notice& n) {
    return ZRNotice::initWithDictionary(
        std::dynamic_pointer_cast<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(noticeJson(n))));
}

// ---- frames

inline pf::Id parsed(const std::string& json) {
    return pf::PlatformJson::JSONObjectWithData(json);
}

// The bodies of the command's frames equal the JSON texts, in order.
inline void expectBodies(const ShellScreenFixture& fx, std::uint32_t command,
                         const std::vector<std::string>& expected) {
    const auto frames = fx.appServer.frames(command);
    ASSERT_EQ(frames.size(), expected.size()) << "frames of command " << command;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(pf::isEqual(parsed(frames[i].body), parsed(expected[i])))
            << "frame " << i << ": " << frames[i].body << "\nexpected " << expected[i];
    }
}

inline std::string pageRequest(int page, int pageSize = 10) {
    return R"({"currentPage":)" + std::to_string(page) + R"(,"pageSize":)" + std::to_string(pageSize) + "}";
}

inline std::string deleteRequest(int noticeId) {
    return R"({"key":)" + std::to_string(noticeId) + "}";
}

// Waits, in real time on loopback, until the server has received `count` frames of the command.
inline bool waitForFrames(const ShellScreenFixture& fx, std::uint32_t command, std::size_t count) {
    return fx.appServer.waitFor([&] { return fx.appServer.frames(command).size() >= count; });
}

// Whether the shared waiting overlay shows: in a window, not faded out.
inline bool waiting() {
    auto overlay = ZRViewController::sharedActivityView();
    return overlay && overlay->window() && !overlay->isHidden() && overlay->alpha() > 0.01;
}

// ---- rows

// Swipes the row leftward until its delete button has slid in; answers the button (null when none showed).
inline pf::UIButton* swipeRow(ShellScreenFixture& fx, pf::UITableView& table, long row) {
    table.layoutIfNeeded();
    auto* cell = table.cellForRowAtIndexPath({0, row});
    if (!cell) {
        return nullptr;
    }
    fx.driver.drag(*cell).to(-30, 0).to(-80, 0).release();
    fx.settle(1);
    return cell->showingDeleteConfirmation() ? cell->deleteConfirmationButton() : nullptr;
}

// A picture of the size (points, scale 2): a ground of the colour with a lighter disc, as an avatar or a snapshot.
inline std::shared_ptr<const pf::UIImage> picture(pf::CGFloat side, double r, double g, double b) {
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(side, side), true, 2);
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), r, g, b, 1);
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, side, side));
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 0.95, 0.85, 0.7, 1);
    pf::CGContextFillEllipseInRect(pf::UIGraphicsGetCurrentContext(),
                                   pf::CGRectMake(side * 0.3, side * 0.2, side * 0.4, side * 0.4));
    return pf::UIGraphicsEndImageContextTakingImage();
}

} // namespace noticetest
