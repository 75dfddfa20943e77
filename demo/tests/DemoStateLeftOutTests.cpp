// What the demo's state leaves out it keeps, whole: a value no rule names (in the account, a published video, the state
// or the file itself, a comment, a video's comments, the profile video), an upload entry of a former journal's record
// that breaks the rules (with its file), an upload whose path or file name is no UTF-8; an entry kept from a former
// start comes back only whole, never as half a video; a value nested too deep to be written back is dropped at load
// with its line, and the snapshot written always reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/servers/DemoServers.h"
#include "demo/state/JournalRecord.h"
#include "demo/state/StateFile.h"
#include "demo/store/StateStore.h"
#include "platform/appserving/AppFrame.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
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

// What a start makes of a state file's text, as the demo's start does it: the file read, its state taken (the entries
// left out of either kept), the file written again.
struct Start {
    std::string written;
    std::string snapshot;
    std::vector<std::string> lines;
    std::vector<std::uint32_t> published;
    std::string commentsReply; // the first page of video 505's comments
};

Start startOn(const std::string& text) {
    constexpr const char* kMedia = "http://127.0.0.1:9";
    demo::DemoState state(
        demo::replaceAll(pf::FileUtil::readFile(KM_DEMO_SEED).value_or(""), demo::kMediaPlaceholder, kMedia));
    Start start;
    std::string why;
    auto file = demo::readStateFile(text, kMedia, why, &start.lines);
    EXPECT_TRUE(file) << why;
    if (!file) {
        return start;
    }
    EXPECT_TRUE(state.restore(file->state, &why, &start.lines, &file->leftOut)) << why;
    start.snapshot = state.snapshot();
    start.published = state.publishedVideoIds();
    file->snapshot = start.snapshot;
    start.written = demo::stateFileText(*file, kMedia);
    pf::AppFrame frame;
    frame.command = 7;
    frame.body = R"({"videoId":505,"currentPage":1})";
    start.commentsReply =
        state.filter(frame, R"({"response_header":{"status":0,"errorInfo":""},"response":{"replyList":[]}})")
            .value_or("");
    return start;
}

// An entry kept from a former start goes back in its place only where it makes a whole entry there: a published
// video's value whose video is gone (removed by hand, or its list too) stays left out with its line at every start,
// never a video without its title, movie or cover; a whole video is taken. What each start reads, writes and reads
// again is the same state.
TEST(DemoStateLeftOut, AnEntryKeptFromAFormerStartComesBackOnlyWhole) {
    const std::string fragment = R"({"videoId":601,"frame":-1})";
    const std::string whole = R"({"videoId":601,"title":"Sea","url":"http://127.0.0.1:9/up/a.mp4","frame":1,)"
                              R"("videoPic":"http://127.0.0.1:9/up/a.jpg"})";
    auto withList = [](const std::string& published, const std::string& kept) {
        return stateText("{}", published, {}, R"(,"leftOut":{"published":[)" + kept + "]}");
    };
    std::string withoutList = withList("[]", fragment);
    withoutList.replace(withoutList.find(R"(,"published":[])"), 15, "");
    struct Case {
        const char* where;
        std::string file;
        std::vector<std::uint32_t> published;
        const char* kept; // in the file's "leftOut", or null: nothing left out
    };
    const Case cases[] = {
        {"its video removed by hand", withList("[]", fragment), {}, R"({"videoId":601,"frame":-1})"},
        {"its video and the list removed", withoutList, {}, R"({"videoId":601,"frame":-1})"},
        {"a whole video", withList("[]", whole), {601}, nullptr},
        {"a value of a video still there",
         withList(R"([{"videoId":601,"title":"Sea","url":"http://127.0.0.1:9/up/a.mp4","videoPic":"c"}])",
                  R"({"videoId":601,"frame":3})"),
         {601},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::string text = c.file;
        std::string firstSnapshot;
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            const Start read = startOn(text);
            EXPECT_EQ(read.published, c.published);
            EXPECT_EQ(read.snapshot.find(R"({"videoId":601})"), std::string::npos) << read.snapshot;
            if (start == 1) {
                firstSnapshot = read.snapshot;
            }
            EXPECT_EQ(read.snapshot, firstSnapshot);
            const std::size_t leftOut = read.written.find(R"("leftOut":)");
            if (c.kept) {
                ASSERT_NE(leftOut, std::string::npos) << read.written;
                EXPECT_NE(read.written.find(c.kept, leftOut), std::string::npos) << read.written;
                EXPECT_EQ(linesWith(read.lines, c.kept), 1u) << ::testing::PrintToString(read.lines);
            } else {
                EXPECT_EQ(leftOut, std::string::npos) << read.written;
                EXPECT_TRUE(read.lines.empty()) << ::testing::PrintToString(read.lines);
            }
            text = read.written;
        }
    }
}

// A value no rule names in a comment (a list, an object, a null) stays in the comment as it came and is written back
// with it, one line at each start, the comment taken and its reply showing only its texts and numbers; one of a
// video's comments entry or of the profile video is left out and kept under "leftOut", the rest taken.
TEST(DemoStateLeftOut, AValueNoRuleNamesInACommentOrTheProfileVideoIsKeptAsItCame) {
    auto withComments = [](const std::string& entry) {
        std::string text = stateText("{}", "[]");
        text.replace(text.find(R"("comments":[])"), 13, R"("comments":[)" + entry + "]");
        return text;
    };
    auto comment = [](const std::string& values) {
        return R"({"videoId":505,"comments":[{"content":"Lovely roofs",)" + values + "}]}";
    };
    std::string profile = stateText("{}", "[]");
    profile.replace(profile.find(R"("profileVideo":{})"), 17,
                    R"("profileVideo":{"url":"http://127.0.0.1:9/up/p.mp4","frame":2,"loop":[1,{"k":null}]})");
    struct Case {
        const char* where;
        std::string file;
        const char* kept;
        bool inLeftOut;
        const char* taken;
    };
    const Case cases[] = {
        {"a comment's list", withComments(comment(R"("tags":["sea",1])")), R"("tags":["sea",1])", false,
         "Lovely roofs"},
        {"a comment's object", withComments(comment(R"("meta":{"k":[2]})")), R"("meta":{"k":[2]})", false,
         "Lovely roofs"},
        {"a comment's null", withComments(comment(R"("seen":null)")), R"("seen":null)", false, "Lovely roofs"},
        {"a video's comments entry",
         withComments(R"({"videoId":505,"pinned":true,"comments":[{"content":"Lovely roofs"}]})"),
         R"({"videoId":505,"pinned":true})", true, "Lovely roofs"},
        {"the profile video", profile, R"("loop":[1,{"k":null}])", true, R"("frame":2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::string text = c.file;
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            const Start read = startOn(text);
            EXPECT_EQ(linesWith(read.lines, "no rule names it"), 1u) << ::testing::PrintToString(read.lines);
            EXPECT_EQ(read.lines.size(), 1u) << ::testing::PrintToString(read.lines);
            EXPECT_NE(read.snapshot.find(c.taken), std::string::npos) << read.snapshot;
            const std::size_t leftOut = read.written.find(R"("leftOut":)");
            EXPECT_EQ(leftOut != std::string::npos, c.inLeftOut) << read.written;
            EXPECT_NE(read.written.find(c.kept, c.inLeftOut ? leftOut : 0), std::string::npos) << read.written;
            if (!c.inLeftOut) {
                EXPECT_NE(read.commentsReply.find("Lovely roofs"), std::string::npos) << read.commentsReply;
                EXPECT_EQ(read.commentsReply.find(c.kept), std::string::npos) << read.commentsReply;
            }
            text = read.written;
        }
    }
}

} // namespace
