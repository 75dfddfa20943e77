#pragma once

// Replies and small helpers shared by the list tests: pages of users with videos in the app server's format, the
// page number a paged request asks for, and the records a list model answers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/ZRUser.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/activity/ZRUserActivityGridCell.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/ZRSnapshotView.h"

namespace feedtest {

// One user with one video (or none), as a paged reply lists it. Praisers give the video a praiser strip.
inline std::string userJson(int userId, const std::string& name, bool withVideo = true, int praisers = 0,
                            const std::string& title = std::string()) {
    std::string json = "{\"userId\":" + std::to_string(userId) + ",\"petName\":\"" + name + "\",\"sex\":1";
    if (withVideo) {
        json += ",\"videoList\":[{\"videoId\":" + std::to_string(1000 + userId) + ",\"url\":\"http://127.0.0.1:9/v/" +
                std::to_string(userId) + ".mp4\",\"title\":\"" +
                (title.empty() ? "Clip " + std::to_string(userId) : title) +
                "\",\"flower_total\":" + std::to_string(praisers) + ",\"flowerList\":[";
        for (int i = 0; i < praisers; ++i) {
            json += std::string(i ? "," : "") + "{\"userId\":" + std::to_string(500 + i) + "}";
        }
        json += "]}]";
    }
    return json + "}";
}

// A status-0 reply of the page listing the users.
inline std::string usersReplyOf(const std::string& usersJson, int page = 1) {
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{"pageInfo":{"currentPage":)" +
           std::to_string(page) + R"(},"userList":[)" + usersJson + "]}}";
}

// The JSON of `count` users ("User <id>", each with a video) from `firstId` on, comma-separated.
inline std::string usersJson(int count, int firstId = 1) {
    std::string users;
    for (int i = 0; i < count; ++i) {
        users += std::string(i ? "," : "") + userJson(firstId + i, "User " + std::to_string(firstId + i));
    }
    return users;
}

// A status-0 reply of the page listing `count` users from `firstId` on.
inline std::string usersReply(int firstId, int count, int page = 1) {
    return usersReplyOf(usersJson(count, firstId), page);
}

// The page a paged request asks for (its "currentPage"), 0 when it names none.
inline std::uint32_t requestedPage(const pf::FakeAppServer::Frame& frame) {
    const std::string key = "\"currentPage\":";
    const auto at = frame.body.find(key);
    if (at == std::string::npos) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::stoul(frame.body.substr(at + key.size())));
}

// A user record as a reply's list gives it (see userJson).
inline std::shared_ptr<ZRUser> userRecord(const std::string& json) {
    return ZRUser::initWithDictionary(
        std::dynamic_pointer_cast<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(json)));
}

// `count` user records with one video each, ids from `firstId` on.
inline std::vector<pf::Id> userRecords(int firstId, int count) {
    std::vector<pf::Id> records;
    for (int i = 0; i < count; ++i) {
        records.push_back(userRecord(userJson(firstId + i, "User " + std::to_string(firstId + i))));
    }
    return records;
}

// Every picture in the table's visible cells has loaded (list snapshots and grid tiles that show).
inline bool picturesLoaded(pf::UITableView& table) {
    for (auto* cell : table.visibleCells()) {
        if (auto* row = dynamic_cast<ZRActivityCell*>(cell)) {
            if (row->movie() && !row->snapshotView()->image()) {
                return false;
            }
        } else if (auto* grid = dynamic_cast<ZRUserActivityGridCell*>(cell)) {
            for (std::size_t i = 0; i < ZRUserActivityGridCell::kTileCount; ++i) {
                if (!grid->snapshotView(i)->isHidden() && !grid->snapshotView(i)->image()) {
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace feedtest
