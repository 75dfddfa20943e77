// What the demo's state leaves out it keeps, whole: a value no rule names (in the account, a published video, the state
// or the file itself), an upload entry of a former journal's record that breaks the rules (with its file), an upload
// whose path or file name is no UTF-8; a value nested too deep to be written back is dropped at load with its line,
// and the snapshot written always reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/fixture/DemoServers.h"
#include "demo/fixture/JournalRecord.h"
#include "demo/fixture/StateStore.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/testing/TempHome.h"
#include "demo/tests/StateDatabase.h"

namespace {

constexpr std::uint32_t kEli = 25;

// The database's snapshot: a state file's text.
std::string fileText(const std::string& path) {
    return demotest::snapshotIn(path).value_or("");
}

// A state file of the current format with the seed's lists empty but for a follow of Eli, `account`, `published` and
// `extra` (members of the state) and `top` (members of the file) as given.
std::string stateText(const std::string& account, const std::string& published, const std::string& extra = {},
                      const std::string& top = {}, const std::string& uploads = "[]") {
    return R"({"format":1,"mediaURL":"http://127.0.0.1:9","seedShift":0,"uploads":)" + uploads + top +
           R"(,"state":{"format":1,"followed":[25],"liked":[],"blocked":[],"charmed":[],"deletedVideos":[],)"
           R"("deletedNotices":[],"comments":[],"account":)" +
           account + R"(,"profileVideo":{},"published":)" + published + extra + "}}";
}

void putUploadFile(const std::string& statePath, const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(pf::FileUtil::createDirectories(demo::StateStore::uploadsFolder(statePath)));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(demo::StateStore::uploadsFolder(statePath) + "/" + name, bytes));
}

std::size_t linesWith(const std::vector<std::string>& log, const std::string& words) {
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.find(words) != std::string::npos; }));
}

// A value no rule names, wherever it stands, is left out with a line and written back under "leftOut": two folds
// later it is still in the snapshot, each start says it once, and the rest of the state is taken.
TEST(DemoStateLeftOut, AValueNoRuleNamesIsKeptWithItsLineAcrossFolds) {
    struct Case {
        const char* where;
        std::string file;
        const char* kept;
        std::size_t lines = 1;
    };
    const Case cases[] = {
        {"the account", stateText(R"({"petName":"Demo","mood":"sunny"})", "[]"), R"("mood":"sunny")"},
        {"a published video",
         stateText("{}", R"([{"videoId":601,"title":"Sea","url":"http://127.0.0.1:9/up/a.mp4","tag":["x",1]}])"),
         R"("tag":["x",1])"},
        {"the state", stateText("{}", "[]", R"(,"future":{"a":[1,2]})"), R"("future":{"a":[1,2]})"},
        {"the file", stateText("{}", "[]", {}, R"(,"extra":"later")"), R"("extra":"later")"},
        // Named like a place of the entries kept, a list of the state takes no other entry.
        {"the state, twice", stateText("{}", "[]", R"(,"state":[1],"later":2)"), R"({"later":2})", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        pf::TempHome home;
        const std::string path = home.file("demo_state.db");
        ASSERT_TRUE(demotest::putFormerState(path, c.file));
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            EXPECT_EQ(servers.setAsidePath(), "");
            EXPECT_TRUE(servers.state()->follows(kEli));
            const auto log = servers.stateLog();
            EXPECT_EQ(linesWith(log, "no rule names it"), c.lines) << ::testing::PrintToString(log);
            ASSERT_TRUE(servers.saveState());
            const std::string text = fileText(path);
            const std::size_t leftOut = text.find(R"("leftOut":)");
            ASSERT_NE(leftOut, std::string::npos) << text;
            EXPECT_NE(text.find(c.kept, leftOut), std::string::npos) << text;
        }
    }
}

// An upload entry of a former journal's record that breaks the rules is kept in the snapshot with the others left
// out when the start takes that state in, and the file it names stays through the folds and the starts after it.
TEST(DemoStateLeftOut, AnUploadLeftOutOfAJournalRecordKeepsItsEntryAndItsFile) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    ASSERT_TRUE(demotest::putFormerState(path, stateText("{}", "[]")));
    putUploadFile(path, "upload-0.mp4", "a clip");
    demo::JournalRecord record;
    record.files = {{"up/no-slash.mp4", "upload-0.mp4"}};
    record.nextUpload = 1;
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(demo::StateStore::formerJournalPath(path),
                                                  demo::journalLine(record, "http://127.0.0.1:9")));
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            const auto log = servers.stateLog();
            EXPECT_EQ(linesWith(log, "up/no-slash.mp4"), 1u) << ::testing::PrintToString(log);
            EXPECT_EQ(linesWith(log, "removed"), 0u) << ::testing::PrintToString(log);
            ASSERT_TRUE(servers.saveState());
        }
        const std::string text = fileText(path);
        EXPECT_NE(text.find(R"({"path":"up/no-slash.mp4","file":"upload-0.mp4"})", text.find(R"("leftOut":)")),
                  std::string::npos)
            << text;
        EXPECT_EQ(pf::FileUtil::readFile(demo::StateStore::uploadsFolder(path) + "/upload-0.mp4"), "a clip");
    }
}

// An upload whose path or file name holds a lone surrogate is no UTF-8: it is neither served nor a name on disk, but
// left out with a line (escaped) and kept, its file too.
TEST(DemoStateLeftOut, AnUploadWhosePathOrNameIsNoUtf8IsLeftOutAndKept) {
    const char* uploads[] = {R"([{"path":"/up/a\ud800.mp4","file":"upload-0.mp4"}])",
                             R"([{"path":"/up/a.mp4","file":"upload-0\udc00.mp4"}])"};
    for (const char* list : uploads) {
        SCOPED_TRACE(list);
        pf::TempHome home;
        const std::string path = home.file("demo_state.db");
        putUploadFile(path, "upload-0.mp4", "a clip");
        ASSERT_TRUE(demotest::putFormerState(path, stateText("{}", "[]", {}, {}, list)));
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            const auto log = servers.stateLog();
            EXPECT_EQ(linesWith(log, "an upload (any file of the folder it names is kept) left out"), 1u)
                << ::testing::PrintToString(log);
            for (const std::string& line : log) {
                EXPECT_TRUE(pf::String::create(line)->isWellFormedUtf8()) << line;
            }
            EXPECT_TRUE(servers.uploadedPaths().empty()) << ::testing::PrintToString(servers.uploadedPaths());
            ASSERT_TRUE(servers.saveState());
        }
        const std::string text = fileText(path);
        EXPECT_TRUE(text.find(R"(\ud800)") != std::string::npos || text.find(R"(\udc00)") != std::string::npos)
            << text;
        EXPECT_EQ(pf::FileUtil::readFile(demo::StateStore::uploadsFolder(path) + "/upload-0.mp4"), "a clip");
    }
}

// A value that reads but would nest too deep once kept under "leftOut" (an account's value is kept in an object of
// its own there) is dropped at load with its line: the snapshot written reads back, and the next start takes the state,
// not the seed.
TEST(DemoStateLeftOut, AValueTooDeepToWriteBackIsDroppedAtLoadAndTheFileReadsBack) {
    // The file, the state and the account hold it: the deepest the reader takes.
    const std::size_t depth = pf::PlatformJson::kMaxDepth - 3;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    ASSERT_TRUE(demotest::putFormerState(path, stateText(R"({"petName":"Demo","signature":)" + deep + "}", "[]")));
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_EQ(servers.setAsidePath(), "");
        const auto log = servers.stateLog();
        EXPECT_EQ(linesWith(log, "nested too deep to be written back"), 1u) << ::testing::PrintToString(log);
        ASSERT_TRUE(servers.saveState());
    }
    const std::string text = fileText(path);
    EXPECT_TRUE(pf::PlatformJson::JSONObjectWithData(text)) << text.substr(0, 300);
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_EQ(again.setAsidePath(), "");
    EXPECT_TRUE(again.state()->follows(kEli));
}

} // namespace
