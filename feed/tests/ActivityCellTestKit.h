#pragma once

// Records and a host screen for the activity cells' tests: users and videos built from the server's dictionaries,
// and a plain screen pushed on the fixture's navigation controller that holds the cell in its view.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"

namespace feedtest {

// A plain screen of the tests' own, the host of the cells.
class CellHostScreen : public ZRViewController {
public:
    static std::shared_ptr<CellHostScreen> make() { return pf::UIViewController::create<CellHostScreen>(); }
    const char* className() const override { return "CellHostScreen"; }
};

inline std::shared_ptr<pf::Dictionary> jsonDictionary(const std::string& text) {
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(text));
}

// A "flowerList" of n praisers, user ids 100, 101, ..., each with the picture when given.
inline std::string praiserList(int n, const std::string& pic = "") {
    std::string list = "[";
    for (int i = 0; i < n; ++i) {
        list += (i ? "," : "") + std::string(R"({"userId":)") + std::to_string(100 + i) + R"(,"pic":")" + pic + R"("})";
    }
    return list + "]";
}

// The date text of `seconds` before now on the shared clock.
inline std::string dateTextBeforeNow(double seconds) {
    pf::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss");
    return formatter.stringFromDate(
        pf::Date::dateWithTimeIntervalSince1970(pf::Date::date()->timeIntervalSince1970() - seconds));
}

// What a video of the tests is made of.
struct VideoSpec {
    std::uint32_t id = 5;
    std::string title = "Sea at dawn";
    int praisers = 0;
    std::uint32_t praiseTotal = 0;
    std::uint32_t replyTotal = 0;
    bool praised = false;
    std::string url = "http://127.0.0.1:9/v/5.mp4";
    std::string picture;        // "videoPic"
    std::string praiserPicture; // each praiser's "pic"
    double age = 7200;          // seconds before now ("update_time")
};

inline std::string videoJson(const VideoSpec& v) {
    auto escape = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        return out;
    };
    return R"({"videoId":)" + std::to_string(v.id) + R"(,"url":")" + v.url + R"(","videoPic":")" + v.picture +
           R"(","title":")" + escape(v.title) + R"(","update_time":")" + dateTextBeforeNow(v.age) +
           R"(","flower_total":)" + std::to_string(v.praiseTotal) + R"(,"reply_total":)" +
           std::to_string(v.replyTotal) + R"(,"flower_state":)" + (v.praised ? "1" : "0") + R"(,"flowerList":)" +
           praiserList(v.praisers, v.praiserPicture) + "}";
}

inline std::shared_ptr<ZRMovie> makeMovie(const VideoSpec& v) {
    return ZRMovie::initWithDictionary(jsonDictionary(videoJson(v)));
}

// What a user of the tests is made of; without videos the user has none.
struct UserSpec {
    std::uint32_t id = 21;
    std::string name = "Ann";
    int sex = 2;
    int relation = 0;
    double distance = 1.5; // km
    std::string pic;
    std::vector<VideoSpec> videos;
};

inline std::shared_ptr<ZRUser> makeUser(const UserSpec& u) {
    std::string videos;
    for (const auto& v : u.videos) {
        videos += (videos.empty() ? "" : ",") + videoJson(v);
    }
    return ZRUser::initWithDictionary(jsonDictionary(
        R"({"userId":)" + std::to_string(u.id) + R"(,"petName":")" + u.name + R"(","sex":)" + std::to_string(u.sex) +
        R"(,"relation":)" + std::to_string(u.relation) + R"(,"distance":)" + std::to_string(u.distance) +
        R"(,"pic":")" + u.pic + R"(","loginDate":")" + dateTextBeforeNow(600) + R"(","videoList":[)" + videos + "]}"));
}

// A reply envelope with the status, the error text and the response object's members.
inline std::string replyBody(int status, const std::string& errorInfo = "", const std::string& response = "{}") {
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":")" + errorInfo +
           R"("},"response":)" + response + "}";
}

} // namespace feedtest
