/*
 * Checks the QQ share interface from the outside: the limits on a shared link, the registration
 * other apps can read, the icon choice, the probes for an installed QQ, the log file, and the
 * Base64 and online-status helpers. The log file doubles as a test instrument, because a refused
 * message gives its reason only there. Registration goes through pasteboard files, so a forked
 * child reads it back as another app would. Several tests change process-wide state, such as the
 * bundle information, the open log or the time zone, and have to reset it in the right order for
 * the change to be noticed.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/Array.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/TimeZone.h"
#include "platform/testing/FakeClock.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/tests/QQMessagingFixture.h"

namespace {

class QQApiTest : public QQMessagingFixture {
public:
    std::string logText() { return pf::FileUtil::readFile(home.documents() + "/QQApi.log").value_or(""); }
    // The last line the log file holds.
    std::string lastLogLine() {
        // The trailing newline is removed first, as otherwise the last line would be empty. With
        // one line or none, rfind gives npos, npos + 1 wraps to 0, and the whole text is returned.
        std::string text = logText();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }
};

std::shared_ptr<QQApiMessage> linkMessage(std::size_t titleLength, std::size_t descriptionLength,
                                          std::size_t previewLength, std::size_t urlLength) {
    // The base is 11 characters and is padded with 'a' to the wanted length, so 20 adds nine. A
    // length under 11 would wrap the unsigned subtraction.
    std::string url = "http://e.x/";
    url += std::string(urlLength - url.size(), 'a');
    auto link = QQApiNewsObject::objectWithURLPreviewImageData(
        url, std::string(titleLength, 'T'), std::string(descriptionLength, 'D'), std::string(previewLength, 'P'));
    return QQApiMessage::messageWithObject(link);
}

TEST_F(QQApiTest, ShareLimits) {
    struct Case {
        std::size_t title, description, preview, url;
        const char* refusal; // nullptr: passes
    };
    // Each limit is inclusive: the first row sits on all four and passes, and the next four exceed
    // one limit by one. The last two rows fix the order of checks, since an empty title is
    // reported only once the description has passed.
    const Case cases[] = {
        {128, 512, 1048576, 512, nullptr},
        {129, 512, 1048576, 512, "param error: title is too long"},
        {128, 513, 1048576, 512, "param error: description is too long"},
        {128, 512, 1048577, 512, "param error: preview image data is too big"},
        {128, 512, 1048576, 513, "param error: url is too long"},
        {0, 513, 0, 20, "param error: description is too long"},
        {0, 512, 1048576, 512, "param error: title is nil"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(::testing::Message()
                     << entry.title << " " << entry.description << " " << entry.preview << " " << entry.url);
        // A check that passes logs nothing, so the marker stays the last line. It also keeps a
        // refusal from the previous row from being taken for a new one.
        QQApiLog(nullptr, 0, "marker");
        EXPECT_EQ(QQApi::checkQQApiURLMessage(linkMessage(entry.title, entry.description, entry.preview, entry.url)),
                  entry.refusal == nullptr);
        std::string line = lastLogLine();
        if (entry.refusal) {
            EXPECT_NE(line.find(std::string("QQApi.cpp:")), std::string::npos) << line;
            // Skips past the space that follows the file name and line number, so the comparison
            // covers the message alone and does not depend on where in the source it was logged.
            EXPECT_EQ(line.substr(line.find(' ', line.find("QQApi.cpp:")) + 1), entry.refusal);
        } else {
            EXPECT_NE(line.find("marker"), std::string::npos);
        }
    }
    // Characters are UTF-16 units: 128 Chinese characters pass.
    std::string chinese;
    // Each character takes three bytes in UTF-8, so the title is 384 bytes long; a limit counted
    // in bytes would refuse it.
    for (int i = 0; i < 128; ++i)
        chinese += "字";
    auto message = linkMessage(1, 0, 0, 20);
    message->object()->setTitle(chinese);
    EXPECT_TRUE(QQApi::checkQQApiURLMessage(message));
    EXPECT_FALSE(QQApi::checkQQApiURLMessage(nullptr));
    EXPECT_FALSE(QQApi::checkQQApiURLMessage(QQApiMessage::messageWithObject(nullptr)));
    EXPECT_EQ(lastLogLine().substr(lastLogLine().rfind("param")), "param error: object is nil");
    auto noUrl = linkMessage(5, 0, 0, 20);
    // The helper can't build a link with an empty address, so it is cleared afterwards. The
    // unchecked cast holds because linkMessage wraps a link object.
    std::static_pointer_cast<QQApiURLObject>(noUrl->object())->setUrl("");
    EXPECT_FALSE(QQApi::checkQQApiURLMessage(noUrl));
    EXPECT_EQ(lastLogLine().substr(lastLogLine().rfind("param")), "param error: url is nil");
}

// Reads the registration pasteboard in a child process, which knows only the pasteboard files.
std::vector<std::string> registrationsSeenByAnotherProcess(const std::string& directory) {
    int fds[2];
    if (::pipe(fds) != 0) return {"<no pipe>"};
    // The child gets a copy of the parent's memory, so what it sets, such as the pasteboard
    // directory, does not reach the parent.
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        pf::Pasteboard::setDirectory(directory);
        std::string out;
        for (const auto& entry : QQApiDatastore::instance().registeredPlugins()) {
            out += (entry ? entry->bundleIdentifier() + "=" + entry->scheme() : "<none>") + "\n";
        }
        // The child leaves through _exit, so it runs neither the rest of the test nor the exit
        // handlers it inherited.
        ssize_t written = ::write(fds[1], out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    // The loop ends when read returns 0, which happens only after every write end is closed; that
    // is why the parent closes its own copy first.
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    // The child is collected after the pipe has been read to its end. Waiting first could hang if
    // the output filled the pipe.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST_F(QQApiTest, RegistrationKeepsOneEntryPerBundleSeenByAnotherProcess) {
    QQApi::registerPluginWithId("zozirov100");
    EXPECT_EQ(QQApiDatastore::instance().scheme(), "zozirov100");
    EXPECT_EQ(QQApiDatastore::instance().appName(), "Kemmo");
    // Registering the same bundle again replaces its entry, so zozirov100 is gone and one line
    // remains. A different bundle identifier below adds a second entry and leaves the first in
    // place.
    QQApi::registerPluginWithId("zozirov200");
    EXPECT_EQ(registrationsSeenByAnotherProcess(pasteboards), std::vector<std::string>{"com.example.kemmo=zozirov200"});

    setInfo({{"CFBundleIdentifier", "com.example.other"}});
    QQApi::registerPluginWithId("other");
    EXPECT_EQ(registrationsSeenByAnotherProcess(pasteboards),
              (std::vector<std::string>{"com.example.kemmo=zozirov200", "com.example.other=other"}));
    EXPECT_EQ(QQApiDatastore::instance().registerWithMetadata(nullptr), -1);
}

TEST_F(QQApiTest, IconRules) {
    struct Case {
        const char* name;
        std::vector<std::string> listed;    // "CFBundleIconFiles"
        std::vector<std::string> resources; // files in the bundle
        std::vector<std::string> registered;
    };
    // The second group is what the bundle information names, the third what exists on disk, the
    // last what must be registered. In the final row "Plain" exists but has no dot, so A.png and
    // B.png fill the two places and C.png is left out. When no named icon can be found, icon.png
    // is the fallback.
    const Case cases[] = {
        {"no icons named, icon.png in the bundle", {}, {"icon.png"}, {"icon.png"}},
        {"no icons named, none in the bundle", {}, {}, {}},
        {"named icons missing from the bundle", {"A.png"}, {"icon.png"}, {"icon.png"}},
        {"names without a dot skipped, two at most",
         {"", "Plain", "A.png", "B.png", "C.png"},
         {"Plain", "A.png", "B.png", "C.png"},
         {"A.png", "B.png"}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::vector<pf::Id> names;
        for (const auto& name : entry.listed)
            names.push_back(pf::str(name));
        // The difference of the two pointers is the row's index. It gives each row its own
        // directory and bundle identifier, so files and registrations of earlier rows can't mix
        // with this one.
        std::string directory = home.file(std::string("bundle-") + std::to_string(&entry - cases));
        resources = directory;
        pf::FileUtil::createDirectories(resources);
        std::string bundle = "com.icons." + std::to_string(&entry - cases);
        setInfo({{"CFBundleIdentifier", bundle}}, {{"CFBundleIconFiles", pf::Array::create(names)}});
        for (const auto& file : entry.resources)
            writeResource(file, "bytes of " + file);
        QQApi::registerPluginWithId("s");
        std::shared_ptr<QQPluginMetadata> mine;
        // Entries of earlier rows are still registered, and an entry may be null, so the row's own
        // one is looked up by its bundle identifier.
        for (const auto& plugin : QQApiDatastore::instance().registeredPlugins()) {
            if (plugin && plugin->bundleIdentifier() == bundle) mine = plugin;
        }
        ASSERT_TRUE(mine);
        std::vector<std::string> icons;
        for (const auto& [name, bytes] : mine->iconFiles()) {
            icons.push_back(name);
            // The bytes name their file, so an icon stored under the wrong name would show.
            EXPECT_EQ(bytes, "bytes of " + name);
        }
        EXPECT_EQ(icons, entry.registered);
    }
}

TEST_F(QQApiTest, ProbesAndOpeningQQ) {
    EXPECT_FALSE(QQApi::isQQInstalled());
    EXPECT_FALSE(QQApi::openQQApp());
    EXPECT_NE(logText().find("unable to open url:mqq://sourceScheme="), std::string::npos);
    // From here on three schemes can be opened. The wallet probe still fails, as none of them is
    // the one it asks for.
    FakeQQApp qq({"mqq", "mqqapi", "mqqwpa"});
    EXPECT_TRUE(QQApi::isQQInstalled());
    EXPECT_TRUE(QQApi::isQQSupportApi());
    EXPECT_FALSE(QQApi::isQQSupportApiForWallet());
    EXPECT_TRUE(QQApi::isQQSupportApiForWPA());
    EXPECT_FALSE(QQApiDatastore::instance().isQQSupportApiGeneralPastboard());
    EXPECT_TRUE(QQApi::appCanOpenURL(pf::dict({{"url", pf::str("mqqwpa://im")}})));
    EXPECT_FALSE(QQApi::appCanOpenURL(pf::dict({{"url", pf::str("zozirovchat://x")}})));
    // A dictionary without "url" is answered with false.
    EXPECT_FALSE(QQApi::appCanOpenURL(pf::dict()));

    EXPECT_TRUE(QQApi::openQQApp());
    QQApiDatastore::instance().setScheme("zozirov100");
    EXPECT_TRUE(QQApi::openQQApp());
    // The opened addresses are compared after the main loop has been drained. The first carries an
    // empty scheme because none had been set at that point.
    driver.drainMain();
    EXPECT_EQ(qq.opened, (std::vector<std::string>{"mqq://sourceScheme=", "mqq://sourceScheme=zozirov100"}));
    EXPECT_EQ(QQApi::sendMessage(nullptr), 0);
}

TEST_F(QQApiTest, LogIsCutAtFirstOpenOnlyWhenPastOneMebibyte) {
    // One byte past the limit, 1048577, cuts the file to its last 524288 bytes; exactly 1048576
    // leaves it whole.
    for (std::size_t size : {std::size_t{1048577}, std::size_t{1048576}}) {
        SCOPED_TRACE(size);
        // The size is looked at when the log is opened, so the log must be closed for the next
        // write to open the prepared file.
        QQApiLogClose();
        std::string old;
        // The repeating alphabet makes a wrong cut visible: the kept part starts at index 524289,
        // which holds 'z', while the file itself starts with 'a'.
        for (std::size_t i = 0; i < size; ++i)
            old += static_cast<char>('a' + i % 26);
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(home.documents() + "/QQApi.log", old));
        QQApiLog("/src/dir/File.mm", 12, "value %d", 7);
        std::string text = logText();
        std::string kept = size > 1048576 ? old.substr(old.size() - 524288) : old;
        ASSERT_GE(text.size(), kept.size());
        EXPECT_EQ(text.substr(0, kept.size()), kept);
        EXPECT_NE(text.find("\n\n\n\n\n********** BEGIN LOG ON ", kept.size()), std::string::npos);
        // The stamp is 23 characters, ten for the date, eight for the time, three for the
        // milliseconds and two colons. Only the file's name remains of its path.
        EXPECT_EQ(lastLogLine().substr(23), "-QQAPI- File.mm:12 value 7");
        EXPECT_FALSE(pf::FileUtil::exists(home.documents() + "/QQApiTemp.log"));
    }
}

TEST_F(QQApiTest, LogStampsAndBannerShowTheLocalTimeOfNow) {
    // 2014-01-01 00:00:00 GMT on the clock's scale (seconds since 2001).
    constexpr double kNewYear2014 = 410227200.0;
    struct Zone {
        const char* name;
        int secondsFromGMT; // in January
    };
    const Zone zones[] = {{"Asia/Shanghai", 8 * 3600}, {"America/New_York", -5 * 3600}, {"Asia/Kolkata", 19800}};
    const char* saved = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may not survive the setenv calls below.
    // After that the pointer serves only to tell unset from empty.
    const std::string previous = saved ? saved : "";
    for (const Zone& zone : zones) {
        SCOPED_TRACE(zone.name);
        ::setenv("TZ", zone.name, 1);
        // The default zone is kept once read, so it is reset after each change of TZ. Closing and
        // removing the log then makes the next write produce a fresh banner.
        pf::TimeZone::resetDefault();
        QQApiLogClose();
        pf::FileUtil::remove(home.documents() + "/QQApi.log");
        // 2014-01-01 01:02:03.250 on the zone's wall clocks.
        driver.clock().set(kNewYear2014 + 3723.25 - zone.secondsFromGMT);
        QQApiLog("/src/dir/QQApi.mm", 42, "shared %s", "link");
        EXPECT_EQ(logText(), "\n\n\n\n\n********** BEGIN LOG ON 2014-01-01 01:02:03 **********\n"
                             "2014-01-01:01:02:03:250-QQAPI- QQApi.mm:42 shared link\n");
    }
    if (saved) {
        ::setenv("TZ", previous.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    pf::TimeZone::resetDefault();
}

TEST(QQOpenApiUtility, Base64) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // Line breaks do not count towards the length, so eight significant characters in two lines
    // still decode. Five characters are no whole group of four and give no value, and blank text
    // also gives no value instead of empty bytes.
    const Case cases[] = {
        {"aGVsbG8=", std::string("hello")},
        {"aGVs\nbG8=\r\n", std::string("hello")},
        {"aGVsb", std::nullopt},
        {"", std::nullopt},
        {" \n", std::nullopt},
        {"aGk=", std::string("hi")},
        {"aA==", std::string("h")},
        {"5a2X", std::string("字")},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(QQOpenApiUtility::dataWithBase64EncodedString(entry.text), entry.bytes);
    }
    EXPECT_EQ(QQOpenApiUtility::base64EncodedStringWithData("hello"), "aGVsbG8=");
    EXPECT_EQ(QQOpenApiUtility::base64EncodedStringWithUTF8String(std::nullopt), std::nullopt);
    EXPECT_EQ(QQOpenApiUtility::base64EncodedStringWithUTF8String(std::string("h")),
              std::optional<std::string>("aA=="));
}

TEST(QQOpenApiUtility, OnlineReplies) {
    using States = std::map<std::string, std::string>;
    struct Case {
        const char* reply;
        std::vector<std::string> uins;
        States states;
    };
    // An entry counts only when a semicolon ends it, so a lone "online[0]=1" yields nothing.
    // Values other than 0 and 1 and malformed entries are left out without disturbing the rest: in
    // the fifth row only "c" gets a state. Entries beyond the list of numbers are dropped.
    const Case cases[] = {
        {"online[0]=1", {"10001"}, {}},
        {"online[0]=1;", {"10001"}, {{"10001", "YES"}}},
        {"online[0]=0;online[1]=1;", {"10001", "10002"}, {{"10001", "NO"}, {"10002", "YES"}}},
        {"online[0]=1;online[1]=1", {"10001", "10002"}, {{"10001", "YES"}}},
        {"short;online[1]=2;online[2]=1;", {"a", "b", "c"}, {{"c", "YES"}}},
        {"online[0]=1;online[1]=1;online[2]=1;", {"a"}, {{"a", "YES"}}},
        {";;;", {}, {}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.reply);
        EXPECT_EQ(QQOpenApiUtility::dictionaryWithReturnString(entry.reply, entry.uins), entry.states);
    }
    ::setenv("KM_INFO_ZozirovQQPresenceHost", "127.0.0.1:9", 1);
    // The bundle is reset once after the variable is set, so that the host is seen, and again
    // after it is removed, so that later tests don't inherit it. Each number in the address is
    // followed by a colon, the last one included.
    pf::Bundle::resetMain();
    EXPECT_EQ(QQOpenApiUtility::urlStringWithQQUinsArray({"1", "2"}), "http://127.0.0.1:9/getonline?Type=1&1:2:");
    ::unsetenv("KM_INFO_ZozirovQQPresenceHost");
    pf::Bundle::resetMain();
}

} // namespace
