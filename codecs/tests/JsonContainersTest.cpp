/*
 * Checks the array and dictionary classes that the JSON decoders return: table growth, lookup,
 * removal, mutation counting, enumeration, copying and the exceptions raised on misuse. The
 * containers under test mostly come from parsing a short text through the two helpers, whose flag
 * picks a mutable or an immutable result, and are then changed and read through their own methods.
 * Expected messages are compared word for word, so a change of wording in the containers shows up
 * here. The last test covers the ZX and VDSocial variants, which have classes of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "codecs/json/VDSocialJSONCodec.h"
#include "codecs/json/ZXJSONCodec.h"
#include "codecs/tests/JsonTestSupport.h"
#include "platform/foundation/Enumerator.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableString.h"

using jsontest::parse;
using jsontest::raised;

namespace {

// Parses with no options set. The cast gives null when the result is of another class, so a wrong
// class surfaces in the calling test.
std::shared_ptr<JCArray> array(const char* text, bool mutableCollections) {
    return pf::as<JCArray>(parse(text, 0, mutableCollections).result);
}

std::shared_ptr<JCDictionary> dictionary(const std::string& text, bool mutableCollections) {
    return pf::as<JCDictionary>(parse(text, 0, mutableCollections).result);
}

// Adds 1000 keys one by one and notes the count at which the capacity changes. The 3-slot table is
// filled completely and grows with the 4th entry, while the 7-slot table already grows with the
// 7th and the 13-slot table with the 11th.
TEST(JsonContainers, DictionaryGrowsThroughItsTableSizesAndKeepsEveryKey) {
    auto d = dictionary("{}", true);
    std::vector<std::pair<std::size_t, uint32_t>> growths; // (count reached, table size from then on)
    uint32_t last = d->capacity();
    for (std::size_t i = 0; i < 1000; i++) {
        d->setObject(pf::num(static_cast<long long>(i)), "key" + std::to_string(i));
        ASSERT_EQ(d->count(), i + 1);
        // Equality is allowed because the smallest table may be full, as it is at three entries in
        // three slots.
        ASSERT_GE(d->capacity(), d->count());
        if (d->capacity() != last) {
            last = d->capacity();
            growths.emplace_back(d->count(), last);
        }
    }
    // The table takes the sizes of the capacity table at the counts where each size begins.
    const std::vector<std::pair<std::size_t, uint32_t>> firstSteps = {{1, 3}, {4, 7}, {7, 13}, {11, 23}};
    // Guards the next line, which would otherwise build a range past the end of growths.
    ASSERT_GE(growths.size(), firstSteps.size());
    EXPECT_EQ(std::vector(growths.begin(), growths.begin() + firstSteps.size()), firstSteps);
    EXPECT_EQ(last, 1723u);
    // Reading back only after the last growth shows that no key was lost in any of the moves to a
    // larger table.
    for (std::size_t i = 0; i < 1000; i++)
        ASSERT_EQ(pf::intValue(d->objectForKey("key" + std::to_string(i))), static_cast<int>(i)) << i;
}

// With zero slots there is nothing to probe, so lookup and enumeration must both answer null at
// once. The first entry then brings the smallest table, three slots.
TEST(JsonContainers, EmptyDictionaryHasNoSlotsUntilItsFirstEntry) {
    auto immutable = dictionary("{}", false);
    EXPECT_EQ(immutable->capacity(), 0u);
    EXPECT_EQ(immutable->objectForKey("a"), nullptr);
    EXPECT_EQ(immutable->keyEnumerator()->nextObject(), nullptr);

    auto mutableDictionary = dictionary("{}", true);
    mutableDictionary->setObject(pf::num(1), "a");
    EXPECT_EQ(mutableDictionary->capacity(), 3u);
    EXPECT_EQ(pf::intValue(mutableDictionary->objectForKey("a")), 1);
}

// A full table has no empty slot to end a search, so a lookup of an absent key has to stop by
// itself after one round. The fourth entry no longer fits and moves everything to seven slots.
TEST(JsonContainers, DictionaryFillsItsTableThenGrows) {
    auto d = dictionary("{\"a\":1,\"b\":2}", true);
    ASSERT_EQ(d->capacity(), 3u);
    d->setObject(pf::num(3), "c");
    EXPECT_EQ(d->capacity(), 3u); // full table
    EXPECT_EQ(d->count(), 3u);
    EXPECT_EQ(d->objectForKey("absent"), nullptr); // stops after three slots
    d->setObject(pf::num(4), "d");
    EXPECT_EQ(d->capacity(), 7u);
    for (const char* key : {"a", "b", "c", "d"})
        EXPECT_NE(d->objectForKey(key), nullptr) << key;
}

TEST(JsonContainers, SettingAnExistingKeyReplacesItsObject) {
    auto d = dictionary("{\"a\":1,\"b\":2}", true);
    const unsigned long before = d->mutations();
    d->setObject(pf::str("new"), "a");
    // Replacing leaves the count at 2 but still counts as exactly one mutation, so enumerations
    // can notice it.
    EXPECT_EQ(d->count(), 2u);
    EXPECT_EQ(d->mutations(), before + 1);
    EXPECT_EQ(jsontest::text(d->objectForKey("a")), "new");
    // The stored key is a copy of the given one.
    auto key = pf::MutableString::create("m");
    d->setObject(pf::num(5), key);
    // The caller's key now reads "mutated"; the entry must still answer to "m".
    key->appendString("utated");
    EXPECT_EQ(pf::intValue(d->objectForKey("m")), 5);
}

// Five keys with the same home slot form a run, and the second of them is removed. If the gap
// stayed open, a search for the later keys could end there and miss them, so all four survivors
// are looked up afterwards.
TEST(JsonContainers, RemovingFromACollisionRunKeepsTheOthersFindable) {
    // Find keys that share one home slot in a 13-slot table.
    std::vector<std::string> keys;
    // About one key in 13 qualifies, so the bound is far from reached in practice; it only keeps
    // the loop finite. The hash is cut to 32 bits before the modulo.
    for (int i = 0; keys.size() < 5 && i < 100000; i++) {
        std::string key = "k" + std::to_string(i);
        if (static_cast<uint32_t>(pf::String::hashOfUtf8(key)) % 13 == 0) keys.push_back(key);
    }
    ASSERT_EQ(keys.size(), 5u);
    std::string text = "{";
    // Each key gets its own index as value, which the lookups below compare against. With x and y
    // the text holds seven entries, the count at which the table has 13 slots.
    for (std::size_t i = 0; i < keys.size(); i++)
        text += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(i);
    text += ",\"x\":9,\"y\":10}";
    auto d = dictionary(text, true);
    ASSERT_EQ(d->capacity(), 13u);
    d->removeObjectForKey(keys[1]);
    // Removing an absent key must neither raise nor count: seven entries less keys[1] leaves six.
    d->removeObjectForKey("absent");
    EXPECT_EQ(d->count(), 6u);
    EXPECT_EQ(d->objectForKey(keys[1]), nullptr);
    for (std::size_t i : {0, 2, 3, 4})
        EXPECT_EQ(pf::intValue(d->objectForKey(keys[i])), static_cast<int>(i)) << i;
    EXPECT_EQ(pf::intValue(d->objectForKey("x")), 9);
}

// The texts listed here are reasons only; the loop puts the exception name in front, as raised
// reports both joined. The replace case passes a null object on purpose: the immutability message
// must win over the one for nil.
TEST(JsonContainers, MutatingAnImmutableInstanceRaisesAndChangesNothing) {
    auto a = array("[1,2]", false);
    auto d = dictionary("{\"a\":1}", false);
    const std::pair<std::string, std::function<void()>> cases[] = {
        {"*** -[JCArray insertObject:atIndex:]: mutating method sent to immutable object",
         [&] { a->insertObjectAtIndex(pf::num(3), 0); }},
        {"*** -[JCArray removeObjectAtIndex:]: mutating method sent to immutable object",
         [&] { a->removeObjectAtIndex(0); }},
        {"*** -[JCArray replaceObjectAtIndex:withObject:]: mutating method sent to immutable object",
         [&] { a->replaceObjectAtIndex(0, nullptr); }},
        {"*** -[JCDictionary setObject:forKey:]: mutating method sent to immutable object",
         [&] { d->setObject(pf::num(2), "b"); }},
        {"*** -[JCDictionary removeObjectForKey:]: mutating method sent to immutable object",
         [&] { d->removeObjectForKey("a"); }},
    };
    for (const auto& [message, call] : cases)
        EXPECT_EQ(raised(call), "NSInternalInconsistencyException: " + message);
    EXPECT_EQ(a->count(), 2u);
    EXPECT_EQ(d->count(), 1u);
}

// Where two checks could fail, the cases fix which comes first: replacing index 5 with nil
// complains about nil, and only with a real object about the range. Insertion reports a bound of 3
// for two elements because index 2 is still valid and appends.
TEST(JsonContainers, ArgumentChecksRaiseThePlatformMessages) {
    auto a = array("[1,2]", true);
    auto d = dictionary("{}", true);
    const std::pair<std::string, std::function<void()>> cases[] = {
        {"NSInvalidArgumentException: *** -[JCArray insertObject:atIndex:]: attempt to insert nil",
         [&] { a->insertObjectAtIndex(nullptr, 0); }},
        {"NSRangeException: *** -[JCArray insertObject:atIndex:]: index (3) beyond bounds (3)",
         [&] { a->insertObjectAtIndex(pf::num(0), 3); }},
        {"NSRangeException: *** -[JCArray removeObjectAtIndex:]: index (2) beyond bounds (2)",
         [&] { a->removeObjectAtIndex(2); }},
        {"NSInvalidArgumentException: *** -[JCArray replaceObjectAtIndex:withObject:]: attempt to insert nil",
         [&] { a->replaceObjectAtIndex(5, nullptr); }},
        {"NSRangeException: *** -[JCArray replaceObjectAtIndex:withObject:]: index (5) beyond bounds (2)",
         [&] { a->replaceObjectAtIndex(5, pf::num(0)); }},
        {"NSRangeException: *** -[JCArray objectAtIndex:]: index (7) beyond bounds (2)", [&] { a->objectAtIndex(7); }},
        {"NSRangeException: *** -[JCArray getObjects:range:]: pointer to objects array is NULL but range length is 1",
         [&] {
             a->getObjects(nullptr, pf::Range{0, 1});
         }},
        {"NSRangeException: *** -[JCArray getObjects:range:]: index (3) beyond bounds (2)",
         [&] {
             // The buffer has room for three, so the failure comes from the array: location 1 plus
             // length 2 ends at 3, beyond its two elements.
             pf::Id buffer[3];
             a->getObjects(buffer, pf::Range{1, 2});
         }},
        {"NSInvalidArgumentException: *** -[JCDictionary setObject:forKey:]: attempt to insert nil key",
         [&] { d->setObject(pf::num(1), pf::Id()); }},
        {"NSInvalidArgumentException: *** -[JCDictionary setObject:forKey:]: attempt to insert nil value (key: k)",
         [&] { d->setObject(nullptr, "k"); }},
        {"NSInvalidArgumentException: *** -[JCDictionary removeObjectForKey:]: attempt to remove nil key",
         [&] { d->removeObjectForKey(pf::Id()); }},
        {"NSInvalidArgumentException: *** - [JCArray allocWithZone:]: The JCArray class is private to JSONCodec and "
         "should not be used in this fashion.",
         [] { JCArray::allocWithZone(); }},
        {"NSInvalidArgumentException: *** - [VDSOCIALJCDictionary allocWithZone:]: The VDSOCIALJCDictionary class is "
         "private to VDSocialJSONCodec and should not be used in this fashion.",
         [] { VDSOCIALJCDictionary::allocWithZone(); }},
    };
    for (const auto& [message, call] : cases)
        EXPECT_EQ(raised(call), message);
    EXPECT_EQ(a->count(), 2u);
}

// The contents go from [1,2] to [1,2,3], [0,1,2,3], [0,"one",2,3], [0,"one",3] and finally
// [0,"one",3,4]. A parsed array has no spare room, so the first insertion grows it from 2 to 18
// slots and the second one fits.
TEST(JsonContainers, ArrayMutationsKeepOrderAndCount) {
    auto a = array("[1,2]", true);
    EXPECT_EQ(a->capacity(), 2u);
    a->insertObjectAtIndex(pf::num(3), 2); // at count: appends
    a->insertObjectAtIndex(pf::num(0), 0);
    EXPECT_EQ(a->capacity(), 18u);
    a->replaceObjectAtIndex(1, pf::str("one"));
    a->removeObjectAtIndex(2);
    a->addObject(pf::num(4));
    EXPECT_EQ(a->description(), pf::arr({pf::num(0), pf::str("one"), pf::num(3), pf::num(4)})->description());
    EXPECT_TRUE(a->isEqual(*pf::arr({pf::num(0), pf::str("one"), pf::num(3), pf::num(4)})));
    // Five changes that each add one give 6 when the count starts at 1.
    EXPECT_EQ(a->mutations(), 6u);
}

// The count wraps at 32 bits although its type is unsigned long, and the wrap skips 0.
TEST(JsonContainers, MutationCountWrapsToOneNeverZero) {
    EXPECT_EQ(jc::jk_nextMutation(1), 2u);
    EXPECT_EQ(jc::jk_nextMutation(0xFFFFFFFEul), 0xFFFFFFFFul);
    EXPECT_EQ(jc::jk_nextMutation(0xFFFFFFFFul), 1u);
}

TEST(JsonContainers, FastEnumerationReportsMutations) {
    auto a = array("[1,2,3]", true);
    pf::FastEnumerationState state;
    // Two places are fewer than the three elements, so one call cannot deliver everything.
    pf::Id buffer[2];
    EXPECT_EQ(a->countByEnumerating(state, buffer, 2), 2u);
    const unsigned long seen = *state.mutationsPtr;
    EXPECT_EQ(pf::intValue(state.itemsPtr[1]), 2);
    // The pointer in the state is read again after this change; a differing value is how a running
    // enumeration learns of it.
    a->addObject(pf::num(4));
    EXPECT_NE(*state.mutationsPtr, seen);

    auto d = dictionary("{\"a\":1,\"b\":2,\"c\":3}", false);
    pf::FastEnumerationState keys;
    std::vector<std::string> seenKeys;
    // Three keys arrive in several batches through the same buffer until a call returns 0. They
    // are sorted afterwards because the test does not rely on the table's order.
    while (std::size_t n = d->countByEnumerating(keys, buffer, 2))
        for (std::size_t i = 0; i < n; i++)
            seenKeys.push_back(jsontest::text(keys.itemsPtr[i]));
    std::sort(seenKeys.begin(), seenKeys.end());
    EXPECT_EQ(seenKeys, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(JsonContainers, EnumeratorAllObjectsReturnsWhatIsLeft) {
    auto d = dictionary("{\"a\":1,\"b\":2,\"c\":3}", false);
    EXPECT_EQ(d->keyEnumerator()->allObjects()->count(), 3u);
    auto enumerator = d->keyEnumerator();
    EXPECT_STREQ(enumerator->className(), "JCDictionaryEnumerator");
    pf::Id first = enumerator->nextObject();
    // allObjects takes what remains and uses it up, so nextObject has nothing left afterwards.
    auto rest = enumerator->allObjects();
    EXPECT_EQ(rest->count(), 2u);
    EXPECT_FALSE(rest->containsObject(first));
    EXPECT_EQ(enumerator->nextObject(), nullptr);
}

// Copying an immutable container gives back the same object. Copying a mutable one gives an equal
// container that is neither a codec class nor mutable, and a mutableCopy can change without
// touching its source.
TEST(JsonContainers, CopiesOfImmutableInstancesAreTheInstances) {
    auto a = array("[1]", false);
    EXPECT_EQ(a->copy(), a);
    auto d = dictionary("{\"a\":1}", false);
    EXPECT_EQ(d->copy(), d);

    auto ma = array("[1]", true);
    auto copied = ma->copy();
    EXPECT_EQ(pf::as<JCArray>(copied), nullptr);
    EXPECT_TRUE(copied->isEqual(*ma));
    EXPECT_EQ(pf::as<pf::MutableArray>(copied), nullptr);
    EXPECT_NE(pf::as<pf::MutableArray>(a->mutableCopy()), nullptr);

    auto md = dictionary("{\"a\":1}", true);
    auto dcopy = md->copy();
    EXPECT_EQ(pf::as<JCDictionary>(dcopy), nullptr);
    EXPECT_TRUE(dcopy->isEqual(*md));
    auto mutableCopy = pf::as<pf::MutableDictionary>(d->mutableCopy());
    ASSERT_NE(mutableCopy, nullptr);
    mutableCopy->setObject(pf::num(2), "b");
    EXPECT_EQ(d->count(), 1u);
}

TEST(JsonContainers, BaseOperationsWorkOnTheCodecsContainers) {
    auto d = dictionary("{\"n\":{\"x\":[1,\"two\"]}}", false);
    // Equality and description must agree with the platform's own containers, through nested
    // levels as well.
    EXPECT_TRUE(d->isEqual(*pf::dict({{"n", pf::dict({{"x", pf::arr({pf::num(1), pf::str("two")})}})}})));
    EXPECT_EQ(d->description(),
              pf::dict({{"n", pf::dict({{"x", pf::arr({pf::num(1), pf::str("two")})}})}})->description());
    auto x = d->dictionaryForKey("n")->arrayForKey("x");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->containsObject(pf::str("two")));
    EXPECT_EQ(x->indexOfObject(pf::num(1)), 0u);
}

// The variants share behaviour but not types: a ZXJCArray does not cast to JCArray, so code that
// tests for one class will not take the other's objects.
TEST(JsonContainers, EachCopyHasItsOwnClasses) {
    auto zx = jsontest::parse<ZXJSONDecoder>("[{}]");
    auto social = jsontest::parse<VDSocialJSONDecoder>("[{}]");
    EXPECT_STREQ(zx.result->className(), "ZXJCArray");
    EXPECT_STREQ(pf::as<pf::Array>(zx.result)->objectAtIndex(0)->className(), "ZXJCDictionary");
    EXPECT_NE(pf::as<ZXJCArray>(zx.result), nullptr);
    EXPECT_EQ(pf::as<JCArray>(zx.result), nullptr);
    EXPECT_STREQ(social.result->className(), "VDSOCIALJCArray");
    auto socialDictionary = pf::as<VDSOCIALJCDictionary>(pf::as<pf::Array>(social.result)->objectAtIndex(0));
    ASSERT_NE(socialDictionary, nullptr);
    EXPECT_STREQ(initWithVDSOCIALJCDictionary(socialDictionary)->className(), "VDSOCIALJCDictionaryEnumerator");
}

} // namespace
