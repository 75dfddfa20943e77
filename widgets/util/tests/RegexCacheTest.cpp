/*
 * Tests the cache of compiled patterns and converted subjects behind the regex string functions.
 * The tests run ordinary searches, then look at the cache through its list of compiled patterns
 * and its counters of compiles, conversions and texts set. The cache is shared by the whole
 * process, so the fixture empties it around each test, and counters are compared with a reading
 * taken earlier in the same test. Other tests cover replacement order inside a set, memory
 * warnings that arrive while the lock is held, and threads whose results are compared with direct
 * ICU calls.
 */
#include "widgets/util/RXLRegexCache.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/MutableString.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/base/UINotifications.h"
#include "widgets/util/NSString+RegexOps.h"

#include <gtest/gtest.h>
#include <unicode/uregex.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace NSString_RegexOps;

namespace {

StringRef S(const std::string& text) {
    return pf::String::create(text);
}

// The list is flat, kWays slots per set, so with four ways set 5 is the slots 20 to 23. Slots
// without a pattern read as "".
std::vector<std::string> compiledIn(int set) {
    const auto all = RXLRegexCache::compiledPatterns();
    return std::vector<std::string>(all.begin() + set * RXLRegexCache::kWays,
                                    all.begin() + (set + 1) * RXLRegexCache::kWays);
}

bool isCompiled(const std::string& pattern) {
    const auto all = RXLRegexCache::compiledPatterns();
    return std::find(all.begin(), all.end(), pattern) != all.end();
}

// Distinct patterns (with no options) that fall into one set.
std::vector<StringRef> patternsOfOneSet(int set, std::size_t count) {
    // Tries "p0[0-9]", "p1[0-9]" and so on in a fixed order, so a longer list for the same set
    // begins with the shorter one. The set must be a value setOf can return, or the loop finds
    // nothing to end it.
    std::vector<StringRef> out;
    for (int i = 0; out.size() < count; ++i) {
        const std::string p = "p" + std::to_string(i) + "[0-9]";
        if (RXLRegexCache::setOf(RXLRegexCache::contentHash(p), 0) == set) out.push_back(S(p));
    }
    return out;
}

// Emptying the cache before and after a test keeps entries of one test from serving as hits in
// another. The counters are not reset by this, so tests compare differences.
class RegexCache : public ::testing::Test {
protected:
    void SetUp() override { RXLRegexCache::clearStringCache(); }
    void TearDown() override { RXLRegexCache::clearStringCache(); }
};

TEST(RegexCacheRecency, VictimOverEveryReachableState) {
    // Every recency word reachable from 0 by using ways, against the rule: the highest-numbered all-zero row.
    std::set<std::uint16_t> seen{0};
    // A word is queued only when it is new to `seen`, so the walk ends once using any way leads to
    // known words only.
    std::vector<std::uint16_t> queue{0};
    while (!queue.empty()) {
        const std::uint16_t word = queue.back();
        queue.pop_back();
        for (int way = 0; way < 4; ++way) {
            const std::uint16_t next = RXLRegexCache::markUsed(word, way);
            if (seen.insert(next).second) queue.push_back(next);
        }
    }
    // 41 = 1 + 4 + 12 + 24: the orders of the zero, one, two or three most recently used of four
    // ways. Once three are known the fourth is fixed, so using it first adds no new state.
    EXPECT_EQ(seen.size(), 41u);
    for (const std::uint16_t word : seen) {
        // Later ways overwrite earlier ones, which leaves the highest zero row. A word with no
        // zero row would have no victim, hence the check against -1.
        int expected = -1;
        for (int way = 0; way < 4; ++way)
            if (((word >> (4 * way)) & 0xF) == 0) expected = way;
        ASSERT_NE(expected, -1) << std::hex << word;
        EXPECT_EQ(RXLRegexCache::victim(word), expected) << std::hex << word;
    }
    // After using 0, 1, 2, 3 the least recently used is 0; using 0 again makes it 1.
    std::uint16_t word = 0;
    for (int way : {0, 1, 2, 3})
        word = RXLRegexCache::markUsed(word, way);
    EXPECT_EQ(RXLRegexCache::victim(word), 0);
    EXPECT_EQ(RXLRegexCache::victim(RXLRegexCache::markUsed(word, 0)), 1);
}

TEST_F(RegexCache, ThirteenPatternsOfOneSetLeaveTheFourMostRecent) {
    const int set = 5;
    const auto patterns = patternsOfOneSet(set, 13);
    const auto subject = S("p1 p7 x");
    for (const auto& p : patterns)
        isMatchedByRegex(subject, p);
    // Which way holds which pattern is of no interest here, so both lists are sorted before they
    // are compared. Of 13 patterns the last four, indexes 9 to 12, must remain.
    auto held = compiledIn(set);
    std::sort(held.begin(), held.end());
    std::vector<std::string> expected;
    for (std::size_t i = 9; i < 13; ++i)
        expected.push_back(patterns[i]->utf8());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected);

    // Use the oldest of the four again; the next new pattern replaces the least recently used (the second oldest).
    const auto more = patternsOfOneSet(set, 14);
    isMatchedByRegex(subject, patterns[9]);
    isMatchedByRegex(subject, more[13]);
    EXPECT_TRUE(isCompiled(patterns[9]->utf8()));
    EXPECT_FALSE(isCompiled(patterns[10]->utf8()));
    EXPECT_TRUE(isCompiled(more[13]->utf8()));
}

TEST_F(RegexCache, FailedCompileLeavesNoEntryAndFailsAgain) {
    const auto before = RXLRegexCache::statistics();
    EXPECT_EQ(captureCount(S("a(")), -1);
    // A failed compile counts as a compile too. The second attempt below raises the counter again,
    // which shows that the failure itself is not remembered.
    EXPECT_EQ(RXLRegexCache::statistics().compiles, before.compiles + 1);
    for (const auto& p : RXLRegexCache::compiledPatterns())
        EXPECT_EQ(p, "");
    EXPECT_EQ(captureCount(S("a(")), -1);
    EXPECT_EQ(RXLRegexCache::statistics().compiles, before.compiles + 2);
}

TEST_F(RegexCache, EqualPatternTextsShareOneCompilation) {
    const auto before = RXLRegexCache::statistics();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(isMatchedByRegex(S("a1"), S("\\d")));
    EXPECT_EQ(RXLRegexCache::statistics().compiles, before.compiles + 1);
    // Options are part of the key.
    isMatchedByRegex(S("a1"), S("\\d"), UREGEX_CASE_INSENSITIVE, kRXLWholeString, nullptr);
    EXPECT_EQ(RXLRegexCache::statistics().compiles, before.compiles + 2);
}

TEST_F(RegexCache, RepeatingAnOperationCompilesAndConvertsNothing) {
    const auto subject = S("alpha,beta,gamma 12 34");
    const auto comma = S(",");
    const auto digits = S("\\d+");
    const auto with = S("#");
    // First round: compile and convert.
    isMatchedByRegex(subject, digits);
    componentsSeparatedByRegex(subject, comma);
    stringByReplacingOccurrencesOfRegex(subject, digits, with);
    // Read after the first round, so the differences below cover repeats alone. The first loop
    // stays on one pattern and one subject, so even setting the text on the compiled regex must
    // not happen again.
    const auto before = RXLRegexCache::statistics();
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(isMatchedByRegex(subject, digits));
        EXPECT_EQ(rangeOfRegex(subject, digits), (pf::Range{17, 2}));
    }
    const auto after = RXLRegexCache::statistics();
    EXPECT_EQ(after.compiles, before.compiles);
    EXPECT_EQ(after.conversions, before.conversions);
    EXPECT_EQ(after.textsSet, before.textsSet);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(componentsSeparatedByRegex(subject, comma)->count(), 3u);
        EXPECT_EQ(stringByReplacingOccurrencesOfRegex(subject, digits, with)->utf8(), "alpha,beta,gamma # #");
    }
    EXPECT_EQ(RXLRegexCache::statistics().compiles, before.compiles);
    EXPECT_EQ(RXLRegexCache::statistics().conversions, before.conversions);
}

TEST_F(RegexCache, AMutableSubjectChangedInPlaceIsANewSubject) {
    auto text = pf::MutableString::create("abc123");
    const auto digits = S("\\d+");
    EXPECT_EQ(rangeOfRegex(text, digits), (pf::Range{3, 3}));
    // The object stays the same through the edits below, so its address cannot tell old text from
    // new. Each edit must cost exactly one conversion, two in total.
    const auto converted = RXLRegexCache::statistics().conversions;
    text->setString("abc12345"); // another length
    EXPECT_EQ(rangeOfRegex(text, digits), (pf::Range{3, 5}));
    // "abc12345" and "ab1234cd" are both 8 long, so a comparison of lengths would wrongly reuse
    // the old conversion and report {3, 5}.
    text->setString("ab1234cd"); // the same length, other content
    EXPECT_EQ(rangeOfRegex(text, digits), (pf::Range{2, 4}));
    EXPECT_EQ(RXLRegexCache::statistics().conversions, converted + 2);
    // A long subject goes through the large buffers the same way.
    text->setString(std::string(5000, 'x') + "42");
    EXPECT_EQ(rangeOfRegex(text, digits), (pf::Range{5000, 2}));
    // Again the same length as before, 5000 + 2 = 4999 + 3 = 5002, so only the content gives the
    // change away.
    text->setString(std::string(4999, 'x') + "421");
    EXPECT_EQ(rangeOfRegex(text, digits), (pf::Range{4999, 3}));
}

TEST_F(RegexCache, FlushingAStringConvertsItAgainButCompilesNothing) {
    const auto subject = S("one two");
    const auto word = S("\\w+");
    componentsMatchedByRegex(subject, word);
    const auto before = RXLRegexCache::statistics();
    // Drops the subject's converted text but leaves compiled patterns in place; clearStringCache
    // further down drops those as well.
    flushCachedRegexData(subject);
    EXPECT_EQ(componentsMatchedByRegex(subject, word)->count(), 2u);
    EXPECT_EQ(RXLRegexCache::statistics().compiles, before.compiles);
    EXPECT_EQ(RXLRegexCache::statistics().conversions, before.conversions + 1);
    clearStringCache();
    EXPECT_FALSE(isCompiled("\\w+"));
    EXPECT_EQ(componentsMatchedByRegex(subject, word)->count(), 2u);
    EXPECT_EQ(RXLRegexCache::statistics().compiles, before.compiles + 1);
}

TEST_F(RegexCache, MemoryWarningWhileLockedIsDeferredByATenthOfASecond) {
    pf::RunLoopDriver driver;
    isMatchedByRegex(S("abc"), S("b"));
    ASSERT_TRUE(isCompiled("b"));
    const pf::Notification warning(pf::UIApplicationDidReceiveMemoryWarningNotification, nullptr, nullptr);

    // Timeline: the warning comes at 0 with the lock held, the retry at 0.1 finds it still held,
    // and the next is due at 0.2. Unlocking does not empty the cache by itself, so the pattern is
    // still there at 0.15 and gone at 0.2.
    ASSERT_TRUE(RXLRegexCache::tryLock()); // an operation in progress
    RXLRegexCache::lowMemoryWarning(warning);
    driver.advance(0.1); // still held when the retry comes: deferred again
    RXLRegexCache::unlock();
    EXPECT_TRUE(isCompiled("b"));
    driver.advance(0.05);
    EXPECT_TRUE(isCompiled("b"));
    driver.advance(0.05);
    EXPECT_FALSE(isCompiled("b"));

    // With the lock free the caches are emptied at once.
    isMatchedByRegex(S("abc"), S("b"));
    RXLRegexCache::lowMemoryWarning(warning);
    EXPECT_FALSE(isCompiled("b"));
}

// The first match of each pattern and the list of all matches, with ICU called directly (no cache).
std::vector<std::string> uncachedMatches(const std::string& pattern, const std::string& subject) {
    const std::u16string p = pf::utf8ToUtf16(pattern);
    const std::u16string s = pf::utf8ToUtf16(subject);
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression* regex =
        uregex_open(reinterpret_cast<const UChar*>(p.data()), static_cast<int32_t>(p.size()), 0, nullptr, &status);
    // ICU does not copy the subject, so `s` has to stay alive and unchanged until the regex is
    // closed.
    uregex_setText(regex, reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), &status);
    std::vector<std::string> out;
    while (uregex_findNext(regex, &status)) {
        const int32_t start = uregex_start(regex, 0, &status);
        const int32_t end = uregex_end(regex, 0, &status);
        // ICU positions count UTF-16 units, so the piece is cut from the UTF-16 text first and
        // converted to UTF-8 afterwards.
        out.push_back(
            pf::utf16ToUtf8(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
    }
    uregex_close(regex);
    return out;
}

// The 60 patterns are a letter plus one to three digits; index 30 gives "e[0-9]{2}". Each thread
// edits a subject of its own, while the patterns and the cache are shared, so entries are replaced
// while other threads are searching.
TEST_F(RegexCache, ThreadsMixingPatternsAndMutatingSubjectsGetUncachedResults) {
    std::vector<StringRef> patterns;
    for (int i = 0; i < 60; ++i)
        patterns.push_back(
            S(std::string(1, static_cast<char>('a' + i % 26)) + "[0-9]{" + std::to_string(1 + i / 26) + "}"));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            auto subject = pf::MutableString::create();
            for (int i = 0; i < 150; ++i) {
                std::string text;
                for (int k = 0; k < 8 + (i + t) % 5; ++k)
                    text += std::string(1, static_cast<char>('a' + (i * 7 + k * 3 + t) % 26)) +
                            std::to_string((i * 31 + k * 17 + t) % 1000) + " ";
                if ((i + t) % 9 == 0) text += std::string(2100, '.'); // a large buffer now and then
                subject->setString(text);
                // 13 has no common factor with 60, so 60 rounds in a row visit every pattern once,
                // and 150 rounds reach each at least twice.
                const auto& pattern = patterns[static_cast<std::size_t>((i * 13 + t * 7) % 60)];
                std::vector<std::string> ours;
                const auto found = componentsMatchedByRegex(subject, pattern);
                for (std::size_t j = 0; j < found->count(); ++j)
                    ours.push_back(pf::stringValue(found->objectAtIndex(j)));
                if (ours != uncachedMatches(pattern->utf8(), text)) ++mismatches;
                const auto first = rangeOfRegex(subject, pattern);
                // A second operation on the same pair, after other threads may have replaced the
                // entry, must agree on whether there is a match at all.
                if ((first.location == pf::kNotFound) != ours.empty()) ++mismatches;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace

namespace {

TEST_F(RegexCache, TheMemoryWarningNotificationEmptiesTheCaches) {
    ASSERT_TRUE(RXLRegexCache::lowMemoryObserverRegistered());
    isMatchedByRegex(S("abc"), S("c"));
    ASSERT_TRUE(isCompiled("c"));
    // Goes through the notification center instead of calling lowMemoryWarning directly. The lock
    // is free, so the cache is empty as soon as the post returns and no run loop is needed.
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIApplicationDidReceiveMemoryWarningNotification);
    EXPECT_FALSE(isCompiled("c"));
}

} // namespace
