#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/testing/WriteLimit.h"
#include "sdk/analytics/tests/TelvanTestSupport.h"

using namespace telvan_test;

namespace {

class TelvanStore : public TelvanTest {
protected:
    TVStatInternal& store() { return TVStat::sharedInternal(); }
    std::string path() const { return TVStatInternal::cacheFilePath(); }
    void writeCache(const pf::Id& plist) { ASSERT_TRUE(pf::PropertyList::writeToFile(plist, path())); }
    static pf::Id record(const char* name) { return pf::dict({{"date", pf::str("2014-01-01")}, {"n", pf::str(name)}}); }
    // The cache file's bytes, or "<none>".
    std::string fileBytes() const { return pf::FileUtil::readFile(path()).value_or("<none>"); }
};

// Every stored record against every delivered one, by value: the records a removal must leave, in their order.
TVANRecordLists pairwiseRemoval(TVANRecordLists stored, const TVANRecordLists& delivered) {
    for (auto list : {&TVANRecordLists::launches, &TVANRecordLists::terminates, &TVANRecordLists::events,
                      &TVANRecordLists::errors, &TVANRecordLists::ekv}) {
        std::erase_if(stored.*list, [&](const pf::Id& entry) {
            return std::any_of((delivered.*list).begin(), (delivered.*list).end(),
                               [&](const pf::Id& sent) { return pf::isEqual(entry, sent); });
        });
    }
    return stored;
}

TEST_F(TelvanStore, CacheFileReadsBackInPlistlib) {
    start(0);
    setInterfaces({}); // keep the records at home, the launch's among them
    becomeActive();
    TVStat::event("tap");
    TVStat::event("kv", pf::dict({{"a", pf::str("b")}}));
    resignActive();
    ASSERT_TRUE(pf::FileUtil::exists(path()));
    EXPECT_EQ(pf::FileUtil::directoryOf(path()), home.caches());
    EXPECT_EQ(path().substr(path().rfind('/') + 1), "." + TVANUtil::appPackageNameString() + "_telvan.plist");
    const std::string out =
        python3Output("import plistlib,sys\nd=plistlib.load(open(sys.argv[1],\"rb\"))\n"
                      "print(list(d.keys()), sorted(d[\"body\"].keys()), len(d[\"body\"][\"event\"]))",
                      path());
    EXPECT_EQ(out, "['body'] ['ekv', 'event', 'launch', 'terminate'] 1\n");
    EXPECT_EQ(storedCount(), 0u);
}

TEST_F(TelvanStore, EmptyListsWriteNoFile) {
    EXPECT_FALSE(store().toDictionary(false));
    EXPECT_FALSE(store().jobToFile());
    EXPECT_FALSE(pf::FileUtil::exists(path()));
}

TEST_F(TelvanStore, GarbageAndWronglyShapedCacheFilesReadAsWhatTheyHold) {
    const struct {
        const char* name;
        std::function<void()> write;
        std::size_t launches;
    } cases[] = {
        {"garbage", [&] { ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path(), "\x01garbage<plist")); }, 0},
        {"not_a_dictionary", [&] { writeCache(pf::arr({pf::str("x")})); }, 0},
        {"body_is_a_list",
         [&] {
             writeCache(pf::dict({{"body", pf::arr({})}}));
         },
         0},
        {"members_of_other_types",
         [&] {
             writeCache(pf::dict({{"body", pf::dict({{"launch", pf::arr({record("a"), pf::str("no"), pf::num(3)})},
                                                     {"terminate", pf::str("no")},
                                                     {"ekv", pf::arr({pf::num(1)})}})}}));
         },
         1},
    };
    for (const auto& c : cases) {
        store().clearInstanceAndJobData();
        c.write();
        TVStatInternal::loadJobFromFileAndInstance();
        EXPECT_FALSE(pf::FileUtil::exists(path())) << c.name;
        EXPECT_EQ(storedCount(), c.launches) << c.name;
    }
}

TEST_F(TelvanStore, ErrorRecordsSurviveOnlyForTheSameVersion) {
    const struct {
        const char* crashed; // "TVAppVersion", or null
        const char* running;
        std::size_t errors;
        bool keyStays;
    } cases[] = {
        {"1.2", "1.2", 1, false}, {"1.2", "1.3", 0, true}, {"V1.2", "v1.2", 1, false}, {nullptr, "1.2", 0, false}};
    for (const auto& c : cases) {
        TVStat::resetForTesting();
        TVStat::setAppVersion(c.running);
        auto defaults = pf::UserDefaults::standard();
        if (c.crashed)
            defaults->setString(c.crashed, "TVAppVersion");
        else
            defaults->removeObjectForKey("TVAppVersion");
        writeCache(
            pf::dict({{"body", pf::dict({{"launch", pf::arr({record("l")})}, {"error", pf::arr({record("e")})}})}}));
        TVStatInternal::loadJobFromFileAndInstance();
        std::lock_guard<std::recursive_mutex> guard(TVStatInternal::lock());
        EXPECT_EQ(store().lists.launches.size(), 1u) << c.running;
        EXPECT_EQ(store().lists.errors.size(), c.errors) << c.running;
        EXPECT_EQ(defaults->objectForKey("TVAppVersion") != nullptr, c.keyStays) << c.running;
    }
}

TEST_F(TelvanStore, AFailedSaveKeepsTheRecords) {
    start(0);
    setInterfaces({});
    becomeActive();
    TVStat::event("tap");
    // A directory where the file should go: the write fails.
    pf::FileUtil::createDirectories(path());
    resignActive();
    EXPECT_EQ(storedCount(), 3u); // launch, event, terminate
    pf::FileUtil::remove(path());
    becomeActive();
    resignActive();
    auto body = store().loadJobDataFromFile()->dictionaryForKey("body");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->arrayForKey("launch")->count(), 2u);
    EXPECT_EQ(body->arrayForKey("terminate")->count(), 2u);
    EXPECT_EQ(body->arrayForKey("event")->count(), 1u);
}

TEST_F(TelvanStore, ASaverKilledMidWriteLeavesTheOldFileOrTheNew) {
    // A batch whose file is well past the bound the saver is stopped at.
    std::vector<pf::Id> many;
    for (int i = 0; i < 500; i++)
        many.push_back(record(std::to_string(i).c_str()));
    const pf::Id old = pf::dict({{"body", pf::dict({{"launch", pf::arr({record("old")})}})}});
    writeCache(old);
    // Stopped in the middle of its first write (the old file stays) or of its second (the first one's stays).
    for (const std::size_t wholeWrites : {0u, 1u}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            {
                std::lock_guard<std::recursive_mutex> guard(TVStatInternal::lock());
                store().lists.launches = many;
            }
            pf::endInAWriteOnLimit();
            for (std::size_t i = 0; i < wholeWrites; i++)
                (void)store().jobToFile();
            pf::limitWrites(0, 4096);
            (void)store().jobToFile();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(pf::endedInAWrite(status)) << "after " << wholeWrites << " writes, status " << status;
        auto read = pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(path()));
        ASSERT_TRUE(read) << wholeWrites;
        EXPECT_EQ(read->dictionaryForKey("body")->arrayForKey("launch")->count(), wholeWrites ? many.size() : 1u);
    }
    EXPECT_GT(pf::FileUtil::readFile(path()).value_or("").size(), 4096u);
}

TEST_F(TelvanStore, DeliveredRecordsAreRemovedByValue) {
    TVANRecordLists stored, delivered;
    for (int i = 0; i < 6; i++)
        stored.events.push_back(record(std::to_string(i).c_str()));
    stored.events.push_back(record("1")); // an equal copy goes too
    delivered.events = {record("1"), record("4"), record("9")};
    stored.removeEqual(delivered);
    ASSERT_EQ(stored.events.size(), 4u);
    for (const auto& e : stored.events) {
        const auto n = pf::as<pf::Dictionary>(e)->textForKey("n");
        EXPECT_TRUE(n != "1" && n != "4") << n;
    }
}

TEST_F(TelvanStore, RemovalWritesTheFileAPairwiseScanWrites) {
    const pf::Id a = record("a"), b = record("b"), c = record("c"), d = record("d"), e = record("e");
    const pf::Id kv = pf::dict({{"S1", pf::arr({pf::dict({{"id", pf::str("kv")}, {"ts", pf::num(1.5)}})})}});
    // Equal to kv, its members in another order.
    const pf::Id kvReadBack = pf::dict({{"S1", pf::arr({pf::dict({{"ts", pf::num(1.5)}, {"id", pf::str("kv")}})})}});
    const pf::Id otherKv = pf::dict({{"S2", pf::arr({pf::dict({{"id", pf::str("kv")}, {"ts", pf::num(2.5)}})})}});
    auto lists = [](std::vector<pf::Id> launches, std::vector<pf::Id> events, std::vector<pf::Id> ekv = {}) {
        TVANRecordLists out;
        out.launches = std::move(launches);
        out.events = std::move(events);
        out.ekv = std::move(ekv);
        return out;
    };
    const struct {
        const char* name;
        TVANRecordLists stored;
        TVANRecordLists delivered;
    } cases[] = {
        // Equal records: an equal copy goes with the delivered one, whether or not it was in the batch.
        {"duplicates", lists({a, record("a")}, {b, c, record("b"), b, d}), lists({a}, {b, c})},
        // Records added during the upload sit between and after the delivered ones.
        {"interleaved", lists({a, b}, {c, d, e, record("f"), record("g")}, {kv, otherKv}),
         lists({a}, {c, e, record("g")}, {kv})},
        {"empty_batch", lists({a}, {b, c}, {kv}), lists({}, {})},
        // Read back from the cache file: equal records that are other objects, in another order.
        {"read_back", lists({a, b}, {c, d, e}, {kv}), lists({record("b")}, {record("e"), record("c")}, {kvReadBack})},
        // A batch whose records the store no longer holds, beside some it does.
        {"batch_not_in_store", lists({}, {c, d, e}), lists({a}, {b, e, c})},
        {"all_delivered", lists({a}, {b, c}, {kv}), lists({a}, {b, c}, {kv})},
    };
    for (const auto& row : cases) {
        const TVANRecordLists expected = pairwiseRemoval(row.stored, row.delivered);
        pf::FileUtil::remove(path());
        {
            std::lock_guard<std::recursive_mutex> guard(TVStatInternal::lock());
            store().lists = expected;
        }
        store().jobToFile();
        const std::string expectedBytes = fileBytes();
        ASSERT_EQ(expectedBytes == "<none>", expected.empty()) << row.name;

        // The store's own lists, then saved.
        pf::FileUtil::remove(path());
        {
            std::lock_guard<std::recursive_mutex> guard(TVStatInternal::lock());
            store().lists = row.stored;
            static_cast<TVANRecordLists&>(store().job) = row.delivered;
        }
        store().removeInstanceDataInJobData();
        store().jobToFile();
        EXPECT_EQ(fileBytes(), expectedBytes) << row.name;

        // The records saved in the cache file while their batch was in flight.
        {
            std::lock_guard<std::recursive_mutex> guard(TVStatInternal::lock());
            store().lists = row.stored;
        }
        pf::FileUtil::remove(path());
        store().jobToFile();
        {
            std::lock_guard<std::recursive_mutex> guard(TVStatInternal::lock());
            store().lists.clear();
        }
        store().markJobDone();
        EXPECT_EQ(fileBytes(), expectedBytes) << row.name;
    }
}

} // namespace
