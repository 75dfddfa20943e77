/*
 * Pins down the results and failures of the regex functions on strings: splitting, ranges,
 * captures, dictionaries, replacement, compile errors and exceptions. Most tests run a table of
 * cases through one function, and the helpers turn arrays and dictionaries into plain vectors for
 * comparison. Positions are in UTF-16 units of the whole string, even when a search is limited to
 * a range. A pattern that does not compile is reported through the return value and the error
 * slot, whereas bad arguments and failures during matching raise pf::Exception. The regex lock
 * must be free again after a raise, and raised() checks that.
 */
#include "widgets/util/NSString+RegexOps.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/MutableString.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/RegexTimeLimit.h"
#include "platform/foundation/String.h"
#include "widgets/util/RXLRegexCache.h"

#include <gtest/gtest.h>

#include <unicode/utypes.h>

#include <functional>
#include <string>
#include <vector>

using namespace NSString_RegexOps;

namespace {

using Texts = std::vector<std::string>;

StringRef S(const std::string& text) {
    return pf::String::create(text);
}

// A null array gives an empty list, so this comparison cannot tell null from empty. Where that
// matters, a test has to look at the array itself, as EmptyRangeGivesEmptyResults does.
Texts texts(const std::shared_ptr<pf::Array>& array) {
    Texts out;
    if (!array) return out;
    for (std::size_t i = 0; i < array->count(); ++i)
        out.push_back(pf::stringValue(array->objectAtIndex(i)));
    return out;
}

// Keeps the order of allKeys, so the expected lists also fix the order in which keys were added.
// The dictionary must not be null.
std::vector<std::string> keysOf(const std::shared_ptr<pf::Dictionary>& dictionary) {
    std::vector<std::string> out;
    for (const auto& key : dictionary->allKeys())
        out.push_back(pf::stringValue(key));
    return out;
}

// The name and reason of what `fn` raises; the lock must be free afterwards.
std::pair<std::string, std::string> raised(const std::function<void()>& fn) {
    // Stays a pair of empty strings when `fn` returns normally, so a missing exception shows up as
    // a wrong name.
    std::pair<std::string, std::string> out;
    try {
        fn();
    } catch (const pf::Exception& e) {
        out = {e.name(), e.reason()};
    }
    EXPECT_TRUE(RXLRegexCache::tryLock()) << "lock left held";
    RXLRegexCache::unlock();
    return out;
}

const pf::Range kNone{pf::kNotFound, 0};

// Trace of "a,?b" split by ",?": the comma at 1 ends "a", the empty match at 2 touches it and is
// skipped, and the empty match at 3 parts "?" from "b". An empty match at the very start adds no
// piece, as "abc" with "x*" shows, while a real separator there does, as in ",a".
TEST(RegexOps, SplitRules) {
    struct Case {
        std::string text, regex;
        pf::Range range;
        // Pieces and groups alternate. In "a1b22" the piece between the two 2s is empty and
        // nothing but empty text follows, so it is dropped together with the second "2".
        Texts expected;
    } cases[] = {
        {"a,b,,c,,", ",", kRXLWholeString, {"a", "b", "", "c"}},        // inner empty piece stays, trailing ones go
        {"abc", "x*", kRXLWholeString, {"a", "b", "c"}},                // empty matches split between letters
        {"a1b2c", "(\\d)", kRXLWholeString, {"a", "1", "b", "2", "c"}}, // the group follows each piece
        {"a1b2", "(\\d)", kRXLWholeString, {"a", "1", "b", "2"}},
        {"a1b22", "(\\d)", kRXLWholeString, {"a", "1", "b", "2"}}, // trailing empty piece goes with its group
        {",a", ",", kRXLWholeString, {"", "a"}},                   // a leading empty piece stays
        {"abc", ",", kRXLWholeString, {"abc"}},
        {"", ",", kRXLWholeString, {}},
        {"a,b,c,d", ",", {2, 3}, {"b", "c"}},
        {"a,b", ",", {1, 0}, {}},
        {"a,?b", ",?", kRXLWholeString, {"a", "?", "b"}},           // the empty match right after "," is skipped
        {"x1y", "(\\d)|(z)", kRXLWholeString, {"x", "1", "", "y"}}, // a group that took no part: empty text
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(componentsSeparatedByRegex(S(c.text), S(c.regex), c.range)), c.expected)
            << c.text << " / " << c.regex;
    EXPECT_EQ(texts(componentsSeparatedByRegex(S("a b"), S(" "))), (Texts{"a", "b"}));
    // Non-ASCII pieces come from the UTF-16 copy; an ill-formed byte reads as U+FFFD.
    EXPECT_EQ(texts(componentsSeparatedByRegex(S("\xE4\xB8\xAD,\xF0\x9F\x98\x80,\xFF"), S(","))),
              (Texts{"\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}));
    // Far more pieces than the range list's first room, each with its group.
    std::string many;
    // Even numbers are followed by "," and odd ones by ";". With the group captured, number i
    // lands at index 2i and its separator at 2i + 1, so index 3 is the ";" after 1 and index 9998
    // is "4999".
    for (int i = 0; i < 5000; ++i)
        many += std::to_string(i) + (i % 2 ? ";" : ",");
    const Texts pieces = texts(componentsSeparatedByRegex(S(many), S("([,;])")));
    // 5000 numbers and 5000 separators; the empty piece after the last separator is dropped. The
    // size is asserted because the lines below index into the list.
    ASSERT_EQ(pieces.size(), 10000u);
    EXPECT_EQ(pieces[0], "0");
    EXPECT_EQ(pieces[3], ";");
    EXPECT_EQ(pieces[9998], "4999");
}

// For the range {3, 5} of "xxabxxab" the searched part is "bxxab". The match sits at 3 inside it
// and is reported as 3 + 3 = 6. With {3, 4} the part is "bxxa", which cuts the match off, so
// nothing is found.
TEST(RegexOps, RangesAndTexts) {
    struct Case {
        std::string text, regex;
        pf::Range range;
        // 0 stands for the whole match and 1 and up for the groups. A group that took no part
        // gives kNone even though the pattern as a whole matched.
        int capture;
        pf::Range expected;
    } cases[] = {
        {"xxabxxab", "ab", kRXLWholeString, 0, {2, 2}},
        {"xxabxxab", "ab", {3, 5}, 0, {6, 2}}, // positions shifted by the range location
        {"xxabxxab", "ab", {3, 4}, 0, kNone},
        {"key=value", "(\\w+)=(\\w+)", kRXLWholeString, 2, {4, 5}},
        {"ab", "a(x)?b", kRXLWholeString, 1, kNone}, // a group that took no part
        {"\xE4\xB8\xAD\xE6\x96\x87"
         "abc",
         "b",
         kRXLWholeString,
         0,
         {3, 1}},
        {"\xF0\x9F\x98\x80z", "z", kRXLWholeString, 0, {2, 1}},
        {std::string("a\0b", 3), "b", kRXLWholeString, 0, {2, 1}}, // NUL is a character like any other
        {"a\xFF"
         "b",
         "b",
         kRXLWholeString,
         0,
         {2, 1}}, // an ill-formed byte counts one unit
        {"abc", "x", kRXLWholeString, 0, kNone},
        {"", "^$", kRXLWholeString, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rangeOfRegex(S(c.text), S(c.regex), 0, c.range, c.capture, nullptr), c.expected)
            << c.text << " / " << c.regex;
        // Compares with the overload that takes no capture, so "a(x)?b" counts as a match here
        // although its row expects kNone for group 1.
        EXPECT_EQ(isMatchedByRegex(S(c.text), S(c.regex), c.range),
                  rangeOfRegex(S(c.text), S(c.regex), c.range) != kNone)
            << c.text;
    }
    EXPECT_EQ(stringByMatching(S("key=value"), S("(\\w+)=(\\w+)"), 1)->utf8(), "key");
    // Null stands both for no match and, on the next line, for a group that took no part in a
    // match.
    EXPECT_EQ(stringByMatching(S("key=value"), S("x")), nullptr);
    EXPECT_EQ(stringByMatching(S("ab"), S("a(x)?b"), 1), nullptr);
    // The range covers " two", so the first word inside it is the second word of the text.
    EXPECT_EQ(stringByMatching(S("one two"), S("\\w+"), pf::Range{3, 4})->utf8(), "two");
    EXPECT_EQ(rangeOfRegex(S("aXb"), S("x"), 2 /* UREGEX_CASE_INSENSITIVE */, kRXLWholeString, 0, nullptr),
              (pf::Range{1, 1}));
}

TEST(RegexOps, MatchesAndCaptures) {
    const auto text = S("a1 b c2");
    EXPECT_EQ(texts(componentsMatchedByRegex(text, S("[a-z]\\d?"))), (Texts{"a1", "b", "c2"}));
    // A group that took no part still gives an empty text, which keeps the list in step with the
    // matches: the second entry belongs to "b".
    EXPECT_EQ(texts(componentsMatchedByRegex(text, S("([a-z])(\\d)?"), 2)), (Texts{"1", "", "2"}));
    EXPECT_EQ(texts(componentsMatchedByRegex(text, S("[a-z]"), pf::Range{2, 5})), (Texts{"b", "c"}));
    // After "aaa" the pattern matches once more, with zero length, at the end of the text.
    EXPECT_EQ(texts(componentsMatchedByRegex(S("aaa"), S("a*"))), (Texts{"aaa", ""}));
    EXPECT_EQ(texts(captureComponentsMatchedByRegex(text, S("([a-z])(\\d)?"))), (Texts{"a1", "a", "1"}));
    EXPECT_EQ(texts(captureComponentsMatchedByRegex(text, S("x"))), Texts{});

    const auto all = arrayOfCaptureComponentsMatchedByRegex(text, S("([a-z])(\\d)?"));
    ASSERT_EQ(all->count(), 3u);
    // Entry 0 is the whole match, followed by the groups in order. For "b" the digit group took no
    // part and reads as "".
    EXPECT_EQ(texts(std::static_pointer_cast<pf::Array>(all->objectAtIndex(1))), (Texts{"b", "b", ""}));

    const auto name = S("name"), digit = S("digit");
    const auto first = dictionaryByMatchingRegex(text, S("([a-z])(\\d)?"), {{name, 1}, {digit, 2}});
    EXPECT_EQ(keysOf(first), (std::vector<std::string>{"name", "digit"}));
    EXPECT_EQ(first->textForKey("digit"), "1");
    // The range covers " b", so the match has no digit. Arrays fill such a gap with empty text,
    // while dictionaries leave the key out.
    const auto second = dictionaryByMatchingRegex(text, S("([a-z])(\\d)?"), pf::Range{2, 2}, {{name, 1}, {digit, 2}});
    EXPECT_EQ(keysOf(second), (std::vector<std::string>{"name"})); // the capture that took no part is left out
    // The key list ends at the first missing key.
    EXPECT_EQ(keysOf(dictionaryByMatchingRegex(text, S("([a-z])"), {{name, 1}, {nullptr, 1}, {digit, 1}})),
              (std::vector<std::string>{"name"}));
    // No match gives an empty dictionary, not null; the arrow would fail on null.
    EXPECT_TRUE(dictionaryByMatchingRegex(text, S("x"), {{name, 0}})->empty());

    const auto list = arrayOfDictionariesByMatchingRegex(text, S("([a-z])(\\d)?"), {{name, 1}, {digit, 2}});
    ASSERT_EQ(list->count(), 3u);
    EXPECT_EQ(keysOf(std::static_pointer_cast<pf::Dictionary>(list->objectAtIndex(1))),
              (std::vector<std::string>{"name"}));
    // The two arrays run in parallel, keys[i] naming captures[i], and the last argument of the
    // call gives their length.
    const pf::Id keys[] = {name, digit};
    const int captures[] = {1, 2};
    EXPECT_EQ(
        arrayOfDictionariesByMatchingRegex(text, S("([a-z])(\\d)?"), 0, kRXLWholeString, nullptr, keys, captures, 2)
            ->count(),
        3u);
    // The first key and capture come as a pair of their own, with the others in a list that may be
    // empty, as in the call after this one.
    EXPECT_EQ(dictionaryByMatchingRegexWithFirstKey(text, S("([a-z])(\\d)?"), 0, kRXLWholeString, nullptr, {name, 1},
                                                    {{digit, 2}})
                  ->textForKey("name"),
              "a");
    EXPECT_EQ(
        arrayOfDictionariesByMatchingRegexWithFirstKey(text, S("[a-z]"), 0, kRXLWholeString, nullptr, {name, 0}, {})
            ->count(),
        3u);
}

// In the template, $n inserts group n and a backslash makes the next character literal, so the
// characters \$$1 give a dollar sign followed by group 1. The fourth field limits the search, and
// text outside it is missing from the result: {8, 3} picks the last "aaa" and returns "xxx". A
// range without a match returns its own text, such as "aaa ".
TEST(RegexOps, Replacement) {
    struct Case {
        std::string text, regex, with;
        pf::Range range;
        std::string expected;
    } cases[] = {
        {"John Smith", "(\\w+) (\\w+)", "$2, $1", kRXLWholeString, "Smith, John"},
        {"a1b22", "\\d+", "<$0>", kRXLWholeString, "a<1>b<22>"},
        {"price 5", "(\\d)", "\\$$1", kRXLWholeString, "price $5"}, // an escaped dollar
        {"a.b", "\\.", "\\\\", kRXLWholeString, "a\\b"},
        {"aaa bbb aaa", "a", "x", {8, 3}, "xxx"}, // only the range's rewritten text comes back
        {"aaa bbb aaa", "b", "x", {0, 4}, "aaa "},
        {"abc", "x", "y", {0, 0}, ""},         // an empty range gives the empty text
        {"abc", ".", "", kRXLWholeString, ""}, // an empty output
        {"\xE4\xB8\xAD-\xE6\x96\x87", "-", "+", kRXLWholeString, "\xE4\xB8\xAD+\xE6\x96\x87"},
        {std::string(3000, 'a'), "a", "bb", kRXLWholeString, std::string(6000, 'b')}, // beyond the first room
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringByReplacingOccurrencesOfRegex(S(c.text), S(c.regex), S(c.with), c.range)->utf8(), c.expected)
            << c.text << " / " << c.regex;
    // Nothing replaced: the receiver itself (an immutable string's copy).
    const auto same = S("abc");
    // Compares pointers, not texts: the very same object comes back.
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex(same, S("x"), S("y")), same);
    auto mutableText = pf::MutableString::create("abc");
    const auto copy = stringByReplacingOccurrencesOfRegex(mutableText, S("x"), S("y"));
    // A mutable receiver must not be handed out as the result, so a separate object with equal
    // text comes back.
    EXPECT_NE(copy, mutableText);
    EXPECT_EQ(copy->utf8(), "abc");
    // A pattern that does not compile: null, and the error.
    std::shared_ptr<pf::Error> error;
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex(S("abc"), S("("), S("y"), 0, kRXLWholeString, &error), nullptr);
    EXPECT_TRUE(error);
}

TEST(RegexOps, ReplacementInPlace) {
    using NSMutableString_RegexOps::replaceOccurrencesOfRegex;
    auto text = pf::MutableString::create("a1b22c333");
    // Returns the number of replacements. Zero means nothing matched and -1 that the pattern did
    // not compile, so callers have to tell the two apart.
    EXPECT_EQ(replaceOccurrencesOfRegex(text, S("\\d+"), S("#")), 3);
    EXPECT_EQ(text->utf8(), "a#b#c#");
    EXPECT_EQ(replaceOccurrencesOfRegex(text, S("\\d"), S("#")), 0); // nothing matches: unchanged
    EXPECT_EQ(text->utf8(), "a#b#c#");
    EXPECT_EQ(replaceOccurrencesOfRegex(text, S("("), S("#")), -1); // does not compile
    // The text is still "a#b#c#" after the failed call. The range {2, 4} covers "b#c#", so the "#"
    // at 1 stays as it is and the other two are wrapped.
    EXPECT_EQ(replaceOccurrencesOfRegex(text, S("#"), S("[$0]"), pf::Range{2, 4}), 2);
    EXPECT_EQ(text->utf8(), "a#b[#]c[#]");
    // The caches forgot the old text: the next search sees the new one.
    EXPECT_EQ(texts(componentsMatchedByRegex(text, S("\\[#\\]"))).size(), 2u);
    // Starts with an error left over from elsewhere. A search that finds nothing is no failure, so
    // the slot must be null afterwards.
    std::shared_ptr<pf::Error> error = pf::Error::create("stale", 1);
    EXPECT_EQ(replaceOccurrencesOfRegex(text, S("x"), S("y"), 0, kRXLWholeString, &error), 0);
    EXPECT_FALSE(error); // the error slot is cleared first
}

// The range {1, 0} lies inside the text, just before "b", so "." would match if the length were
// ignored. Collections come back empty, not null, and a replacement gives the empty text.
TEST(RegexOps, EmptyRangeGivesEmptyResults) {
    const auto text = S("abc");
    const pf::Range empty{1, 0};
    EXPECT_TRUE(componentsMatchedByRegex(text, S("."), empty)->empty());
    EXPECT_TRUE(componentsSeparatedByRegex(text, S("."), empty)->empty());
    EXPECT_TRUE(captureComponentsMatchedByRegex(text, S("(.)"), empty)->empty());
    EXPECT_TRUE(arrayOfCaptureComponentsMatchedByRegex(text, S("(.)"), empty)->empty());
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex(text, S("."), S("x"), empty)->utf8(), "");
    EXPECT_EQ(rangeOfRegex(text, S("."), empty), kNone);
}

TEST(RegexOps, PatternFacts) {
    // Groups are counted by their opening parentheses, nested ones included: (a), (b(c)) and (c).
    EXPECT_EQ(captureCount(S("(a)(b(c))")), 3);
    EXPECT_EQ(captureCount(S("abc")), 0);
    // -1 marks a pattern that does not compile, as distinct from 0 for a valid pattern without
    // groups.
    EXPECT_EQ(captureCount(S("(")), -1);
    EXPECT_TRUE(isRegexValid(S("a+")));
    EXPECT_FALSE(isRegexValid(S("a{2,1}")));
    EXPECT_EQ(captureCountForRegex(S("(x)")), 1);
    std::shared_ptr<pf::Error> error;
    EXPECT_FALSE(isRegexValidWithOptions(S("[a"), 0, &error));
    ASSERT_TRUE(error);
    // The same slot still holds the error of the failed check above; a valid pattern has to clear
    // it.
    EXPECT_TRUE(isRegexValidWithOptions(S("[a]"), 0, &error));
    EXPECT_FALSE(error);
}

TEST(RegexOps, CompileErrorUserInfo) {
    std::shared_ptr<pf::Error> error;
    EXPECT_FALSE(isMatchedByRegex(S("abc"), S("ab(c"), 0, kRXLWholeString, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "RXLICURegexErrorDomain");
    EXPECT_EQ(error->code(), U_REGEX_MISMATCHED_PAREN);
    const auto info = error->userInfo();
    // keysOf keeps the order, so the keys must be there in exactly this sequence.
    EXPECT_EQ(keysOf(info), (std::vector<std::string>{
                                "RXLICURegexRegex", "RXLICURegexRegexOptions", "RXLICURegexErrorCode",
                                "RXLICURegexErrorName", "RXLICURegexLine", "RXLICURegexOffset", "RXLICURegexPreContext",
                                "RXLICURegexPostContext", "NSLocalizedFailureReason", "NSLocalizedDescription"}));
    EXPECT_EQ(info->textForKey("RXLICURegexRegex"), "ab(c");
    // 'I' is the Objective-C type code for unsigned int, so the type of the stored number is
    // checked too.
    EXPECT_EQ(info->numberForKey("RXLICURegexRegexOptions")->objCType(), 'I');
    EXPECT_EQ(info->textForKey("RXLICURegexErrorName"), "U_REGEX_MISMATCHED_PAREN");
    EXPECT_EQ(info->intForKey("RXLICURegexLine"), 1);
    // The place where ICU gives up is read from the error, not fixed here. The test asks instead
    // that the two contexts join up to the whole pattern and that the failure text shows the same
    // offset as its column.
    const int offset = info->intForKey("RXLICURegexOffset");
    const std::string pre = info->textForKey("RXLICURegexPreContext");
    const std::string post = info->textForKey("RXLICURegexPostContext");
    EXPECT_EQ(pre + post, "ab(c");
    EXPECT_EQ(info->textForKey("NSLocalizedFailureReason"),
              "The error U_REGEX_MISMATCHED_PAREN occurred at line 1, column " + std::to_string(offset) + ": " + pre +
                  "<<HERE>>" + post);
    EXPECT_EQ(info->textForKey("NSLocalizedDescription"), "There was an error compiling the regular expression.");
}

// Each row provokes one failure and gives the exact message, which names the receiver's class and
// the method called, so changing an overload's method name breaks its row. A mutable receiver
// shows as NSMutableString, and a function without a receiver has "+" instead of "-". The text is
// 3 long and the regex has one group, so captures 0 and 1 are valid, while 2, 5 and -1 are
// refused.
TEST(RegexOps, ExceptionsWithTheirNamesAndReasons) {
    const auto text = S("abc");
    const auto regex = S("(b)");
    const auto key = S("k");
    // The second key is null. A count of 1 stops before it, and a count of 2 reaches it and raises
    // the error about key 2 of 2.
    const pf::Id keys[] = {key, nullptr};
    const int captures[] = {1, 1};
    const int badCapture[] = {5};
    struct Case {
        std::function<void()> call;
        const char* name;
        // May be null for a row whose full message is not fixed; the loop then looks for a
        // fragment of it.
        const char* reason;
    } cases[] = {
        {[&] { isMatchedByRegex(text, nullptr); }, "NSInvalidArgumentException",
         "*** -[NSString isMatchedByRegex:]: The regular expression argument is NULL."},
        {[&] { isMatchedByRegex(nullptr, regex); }, "NSInternalInconsistencyException",
         "*** -[<NULL> isMatchedByRegex:]: The match string argument is NULL."},
        {[&] {
             // Fills the argument record by hand and leaves out the range and the method name. The
             // missing name appears as ":NULL:" in the message. The record takes plain pointers,
             // so `regex` and `text` have to outlive the call.
             RXLRegexOpArguments a;
             a.receiverClassName = "NSString";
             a.op = kRXLRangeOp;
             a.regex = regex.get();
             a.subject = text.get();
             rkl_performRegexOp(a);
         },
         "NSInternalInconsistencyException", "*** -[NSString :NULL:]: The match range argument is NULL."},
        {[&] { stringByReplacingOccurrencesOfRegex(text, regex, nullptr); }, "NSInvalidArgumentException",
         "*** -[NSString stringByReplacingOccurrencesOfRegex:withString:]: The replacement string argument is "
         "NULL."},
        {[&] { dictionaryByMatchingRegex(text, regex, 0, kRXLWholeString, nullptr, nullptr, captures, 1); },
         "NSInvalidArgumentException",
         "*** -[NSString dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:count:]: The keys "
         "argument is NULL."},
        {[&] { arrayOfDictionariesByMatchingRegex(text, regex, 0, kRXLWholeString, nullptr, keys, nullptr, 1); },
         "NSInvalidArgumentException",
         "*** -[NSString arrayOfDictionariesByMatchingRegex:options:range:error:withKeys:forCaptures:count:]: The "
         "captures argument is NULL."},
        {[&] {
             // 2 + 2 = 4 runs past the length 3, although the location itself is inside the text.
             rangeOfRegex(text, regex, pf::Range{2, 2});
         },
         "NSRangeException", "*** -[NSString rangeOfRegex:inRange:]: Range or index out of bounds."},
        {[&] {
             // Location 4 lies beyond the end at 3, so it is refused even though the length is 0;
             // an empty range must still lie within the text.
             componentsSeparatedByRegex(text, regex, pf::Range{4, 0});
         },
         "NSRangeException", "*** -[NSString componentsSeparatedByRegex:range:]: Range or index out of bounds."},
        {[&] { rangeOfRegex(text, regex, 2); }, "NSInvalidArgumentException",
         "*** -[NSString rangeOfRegex:capture:]: The capture argument is not valid."},
        {[&] { componentsMatchedByRegex(pf::MutableString::create("abc"), regex, -1); }, "NSInvalidArgumentException",
         "*** -[NSMutableString componentsMatchedByRegex:capture:]: The capture argument is not valid."},
        {[&] { dictionaryByMatchingRegex(text, regex, 0, kRXLWholeString, nullptr, keys, captures, 2); },
         "NSInvalidArgumentException",
         "*** -[NSString dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:count:]: The capture "
         "key (key 2 of 2) is NULL."},
        {[&] { arrayOfDictionariesByMatchingRegex(text, regex, 0, kRXLWholeString, nullptr, keys, badCapture, 1); },
         "NSInvalidArgumentException",
         "*** -[NSString arrayOfDictionariesByMatchingRegex:options:range:error:withKeys:forCaptures:count:]: The "
         "capture argument 5 (capture 1 of 1) for key 'k' is not valid."},
        {[&] { stringByReplacingOccurrencesOfRegex(text, regex, S("$9")); }, "RXLICURegexException",
         "*** -[NSString stringByReplacingOccurrencesOfRegex:withString:]: ICU regular expression error #8, "
         "U_INDEX_OUTOFBOUNDS_ERROR."},
        {[&] { captureCountForRegex(nullptr); }, "NSInvalidArgumentException",
         "*** +[NSString captureCountForRegex:options:error:]: The regular expression argument is NULL."},
        {[&] {
             RXLRegexOpArguments a;
             // No operation has this code, so the call must raise instead of returning some
             // default result.
             a.op = 9;
             rkl_performRegexOp(a);
         },
         "NSInternalInconsistencyException", nullptr},
    };
    for (const auto& c : cases) {
        // Going through raised() also checks for every row that the lock was released on the way
        // out.
        const auto [name, reason] = raised(c.call);
        EXPECT_EQ(name, c.name) << reason;
        if (c.reason)
            EXPECT_EQ(reason, c.reason);
        else
            EXPECT_NE(reason.find("Unknown regexOp code."), std::string::npos) << reason;
    }
}

// The text has no "@", so from each start the pattern takes the run of letters and gives it back
// piece by piece before it fails. Over 4000 starts this work exceeds the low limit, and ICU stops
// the match with U_REGEX_TIME_OUT.
TEST(RegexOps, RunawayMatchRaisesTheICUTimeOut) {
    pf::setRegexTimeLimit(5);
    const auto text = S(std::string(4000, 'a'));
    const auto email = S("(([0-9a-zA-Z]+[-._+&])*[0-9a-zA-Z]+@([-0-9a-zA-Z]+[.])+[a-zA-Z]{2,6})");
    // The empty name makes the checks below fail if nothing is raised.
    pf::Exception caught("", "");
    try {
        isMatchedByRegex(text, email);
    } catch (const pf::Exception& e) {
        caught = e;
    }
    // Put back before the first check, because a failing ASSERT leaves the test at once and the
    // low limit would stay in force for later searches.
    pf::setRegexTimeLimit(0);
    EXPECT_EQ(caught.name(), "RXLICURegexException");
    EXPECT_EQ(caught.reason(), "*** -[NSString isMatchedByRegex:]: ICU regular expression error #" +
                                   std::to_string(U_REGEX_TIME_OUT) + ", U_REGEX_TIME_OUT.");
    ASSERT_TRUE(caught.userInfo());
    EXPECT_EQ(caught.userInfo()->intForKey("RXLICURegexErrorCode"), U_REGEX_TIME_OUT);
    EXPECT_EQ(caught.userInfo()->textForKey("NSLocalizedFailureReason"), "The error U_REGEX_TIME_OUT occurred.");
    // A line number belongs to errors in the pattern text. This one arose while matching, so the
    // key is absent.
    EXPECT_FALSE(caught.userInfo()->objectForKey("RXLICURegexLine"));
    // The lock is free and the entry usable again.
    EXPECT_TRUE(isMatchedByRegex(S("x me@example.com"), email));
}

} // namespace
