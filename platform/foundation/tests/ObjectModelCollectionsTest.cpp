/*
 * Checks the collection classes from two sides. Small subclasses supply just the primitives, such
 * as count, lookup, key enumeration, insertion and removal, and the inherited methods are run on
 * top of them, so a printed text or a search result there comes out of those few overrides. The
 * library's own arrays and dictionaries are then held to their rules on copying, mutation
 * counting, key order, nil arguments and lenient typed reads. Refusals arrive as exceptions, and
 * some tests compare their name and reason word for word.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/foundation/Enumerator.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableString.h"

using namespace pf;

namespace {

// The two sort differently by encoding. In UTF-16 the first is the pair D83D DE00, which comes
// before FF5E, while in UTF-8 its lead byte F0 comes after EF. A sort by bytes would therefore
// swap them.
const char* kGrin = "\xF0\x9F\x98\x80"; // U+1F600
const char* kTilde = "\xEF\xBD\x9E";    // U+FF5E

// An array that overrides only the primitives.
class RangeArray final : public Array {
public:
    explicit RangeArray(int n) : mN(n) {}
    std::size_t count() const override { return static_cast<std::size_t>(mN); }
    Id objectAtIndex(std::size_t index) const override {
        if (index >= count()) raiseIndexBeyondBounds("objectAtIndex:", index, count());
        return num(static_cast<int>(index) * 10);
    }
    const char* className() const override { return "RangeArray"; }

private:
    int mN;
};

// A mutable array that overrides only the primitives.
class ListArray final : public MutableArray {
public:
    std::size_t count() const override { return mItems.size(); }
    Id objectAtIndex(std::size_t index) const override { return mItems.at(index); }
    void insertObjectAtIndex(Id object, std::size_t index) override {
        // An index equal to the size appends. The range is not checked at this level, so the
        // caller must keep the index within 0 to size.
        mItems.insert(mItems.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
    }
    void removeObjectAtIndex(std::size_t index) override {
        mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void replaceObjectAtIndex(std::size_t index, Id object) override { mItems.at(index) = std::move(object); }

private:
    std::vector<Id> mItems;
};

// A dictionary that overrides only the primitives, over a std::map from text to number.
class MapDictionary final : public Dictionary {
public:
    explicit MapDictionary(std::map<std::string, int> entries) : mEntries(std::move(entries)) {}
    std::size_t count() const override { return mEntries.size(); }
    Id objectForKey(const Id& key) const override {
        auto s = as<String>(key);
        if (!s) return nullptr;
        auto it = mEntries.find(s->utf8());
        return it == mEntries.end() ? nullptr : num(it->second);
    }
    std::shared_ptr<Enumerator> keyEnumerator() const override {
        class Keys final : public Enumerator {
        public:
            // The keys are copied out in the map's sorted order, so the enumerator does not depend
            // on the dictionary staying alive.
            explicit Keys(const std::map<std::string, int>& entries) {
                for (const auto& [key, value] : entries)
                    mKeys.push_back(key);
            }
            Id nextObject() override { return mNext < mKeys.size() ? str(mKeys[mNext++]) : nullptr; }

        private:
            std::vector<std::string> mKeys;
            std::size_t mNext = 0;
        };
        return std::make_shared<Keys>(mEntries);
    }

private:
    std::map<std::string, int> mEntries;
};

// Drives the batch protocol to its end: the state carries the position from call to call, so one
// state serves the whole run, and a return of 0 ends it. With 3 elements and a batch of 2 the
// calls give 2, 1 and 0, and batches counts 2.
std::vector<Id> enumerateFast(const Array& array, std::size_t batch, int* batches = nullptr) {
    FastEnumerationState state;
    std::vector<Id> buffer(batch), out;
    while (std::size_t n = array.countByEnumerating(state, buffer.data(), buffer.size())) {
        // Items are read through itemsPtr and not from buffer, because a collection may point it
        // at storage of its own. They must be taken before the next call moves on.
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(state.itemsPtr[i]);
        if (batches) ++*batches;
    }
    return out;
}

TEST(ObjectModelCollectionsTest, ArraySubclassGetsEverythingFromItsPrimitives) {
    auto array = std::make_shared<RangeArray>(3);
    EXPECT_EQ(array->description(), "(\n    0,\n    10,\n    20\n)");
    EXPECT_TRUE(isEqual(array, arr({num(0), num(10), num(20)})));
    // The search goes by value and not by identity, so the double 20.0 finds the int 20.
    EXPECT_TRUE(array->containsObject(num(20.0)));
    EXPECT_EQ(array->indexOfObject(num(10)), 1u);
    EXPECT_EQ(array->indexOfObject(num(11)), kNotFound);
    EXPECT_TRUE(isEqual(array->lastObject(), num(20)));
    int batches = 0;
    EXPECT_EQ(enumerateFast(*array, 2, &batches).size(), 3u);
    EXPECT_EQ(batches, 2);
    std::vector<int> seen;
    for (const Id& item : *array)
        seen.push_back(intValue(item));
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 20}));
    EXPECT_EQ(array->objectEnumerator()->allObjects()->count(), 3u);
    EXPECT_TRUE(is<MutableArray>(array->mutableCopy()));
    try {
        // The first index past the end; FAIL is reached if nothing was thrown.
        array->objectAtIndex(3);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSRangeException");
        EXPECT_EQ(e.reason(), "*** -[RangeArray objectAtIndex:]: index (3) beyond bounds (3)");
    }
}

// The list's storage is private, so an inherited change has to arrive through an overridden
// primitive. Adding, for one, can grow it through insertObjectAtIndex alone.
TEST(ObjectModelCollectionsTest, MutableArraySubclassBuildsOnItsPrimitives) {
    auto list = std::make_shared<ListArray>();
    list->addObject(str("a"));
    list->addObject(str("b"));
    // The list becomes a, b, a, b. A loop against the live count would chase its own additions
    // without end.
    list->addObjectsFromArray(*list); // reads itself before appending
    EXPECT_EQ(list->count(), 4u);
    list->removeLastObject();
    // With the last b gone the list is a, b, a. Both equal elements go, which leaves b.
    list->removeObject(str("a"));
    EXPECT_EQ(list->componentsJoinedByString(","), "b");
    list->removeAllObjects();
    // The empty case has to be refused above the primitive, as erasing from an empty vector is
    // undefined.
    EXPECT_THROW(list->removeLastObject(), Exception);
    Id frozen = list->copy();
    EXPECT_FALSE(is<MutableArray>(frozen));
    EXPECT_TRUE(is<Array>(frozen));
}

TEST(ObjectModelCollectionsTest, ConcreteArraysCopyAndReportMutation) {
    auto m = mutableArr({num(1), num(2)});
    Id frozen = m->copy();
    EXPECT_FALSE(is<MutableArray>(frozen));
    m->addObject(num(3));
    EXPECT_EQ(as<Array>(frozen)->count(), 2u);
    EXPECT_TRUE(is<MutableArray>(as<Array>(frozen)->mutableCopy()));
    auto immutable = arr({num(1)});
    EXPECT_EQ(immutable->copy(), immutable);

    FastEnumerationState state;
    Id buffer[1];
    ASSERT_EQ(m->countByEnumerating(state, buffer, 1), 1u);
    // The enumeration call fills in mutationsPtr, so it cannot be read before that. The value
    // holds still between batches and moves once the array changes, which is how a loop notices a
    // change under it.
    unsigned long before = *state.mutationsPtr;
    ASSERT_EQ(m->countByEnumerating(state, buffer, 1), 1u);
    EXPECT_EQ(*state.mutationsPtr, before);
    m->removeObjectAtIndex(0);
    EXPECT_NE(*state.mutationsPtr, before);

    EXPECT_THROW(m->addObject(nullptr), Exception);
    // Two elements are left by now, so 5 lies beyond even the appending position.
    EXPECT_THROW(m->insertObjectAtIndex(num(1), 5), Exception);
    EXPECT_THROW(Array::create({num(1), Id()}), Exception);
    auto sorted =
        arr({str("b"), str(kTilde), str(kGrin), str("a")})->sortedArrayUsingComparator([](const Id& a, const Id& b) {
            return as<String>(a)->compare(*as<String>(b));
        });
    EXPECT_EQ(sorted->componentsJoinedByString(" "), std::string("a b ") + kGrin + " " + kTilde);
}

TEST(ObjectModelCollectionsTest, DictionarySubclassGetsEverythingFromItsPrimitives) {
    auto map = std::make_shared<MapDictionary>(std::map<std::string, int>{{"a", 1}, {"b c", 2}});
    EXPECT_EQ(map->description(), "{\n    a = 1;\n    \"b c\" = 2;\n}");
    EXPECT_TRUE(isEqual(map, dict({{"b c", num(2)}, {"a", num(1.0)}})));
    EXPECT_FALSE(isEqual(map, dict({{"a", num(1)}})));
    EXPECT_EQ(map->intForKey("b c"), 2);
    EXPECT_EQ(map->allKeys().size(), 2u);
    EXPECT_EQ(map->allKeysForObject(num(2)).size(), 1u);
    FastEnumerationState state;
    Id buffer[1];
    std::size_t keys = 0;
    while (std::size_t n = map->countByEnumerating(state, buffer, 1))
        keys += n;
    EXPECT_EQ(keys, 2u);
    auto copy = as<MutableDictionary>(map->mutableCopy());
    ASSERT_TRUE(copy);
    copy->setObject(num(3), "d");
    EXPECT_EQ(copy->count(), 3u);
}

TEST(ObjectModelCollectionsTest, ConcreteDictionariesKeepInsertionOrderAndCopyKeys) {
    auto d = MutableDictionary::create();
    auto key = MutableString::create("k");
    d->setObject(num(1), key);
    // Were the caller's object kept, this would change a key's text after it had been filed under
    // its old hash.
    key->appendString("ey"); // the stored key is a copy
    d->setObject(num(2), "z");
    d->setObject(num(3), "a");
    d->setObject(num(4), "k"); // replacing keeps the first place
    EXPECT_EQ(d->intForKey("k"), 4);
    EXPECT_EQ(d->objectForKey("key"), nullptr);
    std::string order;
    for (const Id& k : d->allKeys())
        order += as<String>(k)->utf8();
    EXPECT_EQ(order, "kza");
    // Removal gives up the place, so z comes back at the end: k, z, a turns into k, a, z.
    d->removeObjectForKey("z");
    d->setObject(num(5), "z");
    order.clear();
    for (const Id& k : d->allKeys())
        order += as<String>(k)->utf8();
    EXPECT_EQ(order, "kaz");

    // Many removals compact the table without losing entries or order.
    for (int i = 0; i < 100; ++i)
        d->setObject(num(i), "n" + std::to_string(i));
    for (int i = 0; i < 100; i += 3)
        d->removeObjectForKey("n" + std::to_string(i));
    // The multiples of 3 from 0 to 99 make 34 removals, so 66 of the hundred stay beside k, a and
    // z. 98 is no multiple and survives, while 99 goes.
    EXPECT_EQ(d->count(), 3u + 66u);
    EXPECT_EQ(d->intForKey("n98"), 98);
    EXPECT_EQ(d->objectForKey("n99"), nullptr);
    EXPECT_TRUE(isEqual(d, d->copy()));
    EXPECT_FALSE(is<MutableDictionary>(d->copy()));

    try {
        d->setObject(nullptr, "x");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSInvalidArgumentException");
        EXPECT_EQ(e.reason(), "*** -[NSMutableDictionary setObject:forKey:]: attempt to insert nil value (key: x)");
    }
    try {
        d->setObject(num(1), Id());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(), "*** -[NSMutableDictionary setObject:forKey:]: attempt to insert nil key");
    }
    EXPECT_THROW(d->removeObjectForKey(Id()), Exception);
    d->removeObjectForKey("absent"); // nothing happens
}

TEST(ObjectModelCollectionsTest, KeysSortInUtf16Order) {
    // Inserted out of order, so that insertion order cannot pass for the sorted one.
    auto d = dict({{kTilde, num(1)}, {"b", num(2)}, {kGrin, num(3)}, {"a", num(4)}});
    std::vector<std::string> keys;
    for (const Id& k : d->keysSortedUtf16())
        keys.push_back(as<String>(k)->utf8());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", kGrin, kTilde}));
}

TEST(ObjectModelCollectionsTest, PermissiveReads) {
    auto d = dict({{"text", str("42abc")},
                   {"number", num(7.9)},
                   {"flag", boolean(true)},
                   {"list", arr({num(1)})},
                   {"child", dict({{"x", num(1)}})},
                   {"null", null()}});
    // Scalar reads convert what they can and otherwise fall back to 0 and empty text: 42abc reads
    // as its leading 42, 7.9 is cut to 7, and a list, a null and a missing key read alike. The
    // object getters do not convert, so a number has text but no string object.
    struct Case {
        const char* key;
        int intValue;
        std::string text;
        bool isString, isDictionary, isArray;
    } cases[] = {
        {"text", 42, "42abc", true, false, false}, {"number", 7, "7.9", false, false, false},
        {"flag", 1, "1", false, false, false},     {"list", 0, "", false, false, true},
        {"child", 0, "", false, true, false},      {"null", 0, "", false, false, false},
        {"missing", 0, "", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d->intForKey(c.key), c.intValue);
        EXPECT_EQ(d->textForKey(c.key), c.text);
        EXPECT_EQ(d->stringForKey(c.key) != nullptr, c.isString);
        EXPECT_EQ(d->dictionaryForKey(c.key) != nullptr, c.isDictionary);
        EXPECT_EQ(d->arrayForKey(c.key) != nullptr, c.isArray);
    }
    EXPECT_TRUE(d->boolForKey("flag"));
    EXPECT_DOUBLE_EQ(d->doubleForKey("number"), 7.9);
    EXPECT_EQ(d->dictionaryForKey("child")->intForKey("x"), 1);
    // A nested collection is printed one step of four spaces deeper, its closing bracket included,
    // and an empty string shows as a pair of quotes so that it stays visible.
    EXPECT_EQ(dict({{"l", arr({num(1), str("")})}})->description(),
              "{\n    l = (\n        1,\n        \"\"\n    );\n}");
}

} // namespace
