/*
 * Archives object graphs to bytes and reads them back, then feeds the reader input it must refuse.
 * The archive is a property list with a header, made of an archiver name and a version, and the
 * graph under $top. The round-trip test compares by value, and the garbage test expects null for
 * each case in its table. Objects with no archived form make the writer fail with an error.
 */
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

namespace pf {
namespace {

// A sample with string and date values, used both for the round trip and as the source of the
// archive that is damaged later. The date has a fraction of .125, which binary floating point
// holds exactly.
Id slotDictionary() {
    return dict({{"SlotUDID", str("0123456789abcdef0123456789abcdef01234567")},
                 {"SlotUDID_appUID", str("C0FFEE00-1234-4567-89AB-CDEF01234567")},
                 {"SlotUDID_createdTS", Date::dateWithTimeIntervalSinceReferenceDate(410227200.125)},
                 {"SlotUDID_slot", str("org.SlotUDID.slot.0")}});
}

TEST(KeyedArchiveTest, GraphsRoundTrip) {
    const char bytes[] = {'\0', '\x7f'};
    // Keys that begin with a dollar sign resemble the archive's own markers, such as $keys and
    // $values, and must still come back as ordinary keys. The data value starts with a zero byte,
    // so its length of 2 is passed explicitly.
    const std::pair<const char*, Id> cases[] = {
        {"slot dictionary", slotDictionary()},
        {"string", str("just text")},
        {"number", num(2.5)},
        {"null", null()},
        {"empty dictionary", dict({})},
        {"mixed", arr({null(), boolean(true), num(-1), Data::create(bytes, 2), arr({dict({{"a", null()}})})})},
        {"marker-like keys", dict({{"$null", boolean(true)}, {"$keys", arr({})}, {"$$x", str("y")}, {"$", num(1)}})},
        {"non-string keys", Dictionary::create(std::vector<std::pair<Id, Id>>{
                                {num(1), str("one")}, {str("two"), num(2)}, {null(), arr({})}})},
    };
    for (const auto& [name, object] : cases) {
        std::shared_ptr<Error> error;
        auto data = KeyedArchiver::archivedData(object, &error);
        // The message reads error only when the assertion fails, so a failed archivedData has to
        // set it.
        ASSERT_NE(data, nullptr) << name << ": " << error->localizedDescription();
        Id back = KeyedUnarchiver::unarchiveObject(data);
        EXPECT_TRUE(isEqual(back, object)) << name << ": " << description(back);
    }
}

TEST(KeyedArchiveTest, GarbageUnarchivesToNothing) {
    std::string archive = KeyedArchiver::archivedData(slotDictionary())->toString();
    // Puts a given $top under a correct archiver name and version, so that a refusal can only come
    // from the contents of $top.
    auto archiveOf = [](Id top) {
        return PropertyList::bytesWithPropertyList(
                   dict({{"$archiver", str(KeyedArchiver::kArchiverName)}, {"$version", num(1)}, {"$top", top}}),
                   PropertyList::Format::Binary)
            .value();
    };
    // The two "other" cases each spoil one header field and leave the other valid. In "keys and
    // values differ" the lists hold one key and no values, so they cannot be paired.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"random bytes", "\x13\x37garbage\xff\x00\x01"},
        {"plain property list", *PropertyList::bytesWithPropertyList(slotDictionary())},
        {"other archiver", *PropertyList::bytesWithPropertyList(dict(
                               {{"$archiver", str("NSKeyedArchiver")}, {"$version", num(1)}, {"$top", str("x")}}))},
        {"other version",
         *PropertyList::bytesWithPropertyList(
             dict({{"$archiver", str(KeyedArchiver::kArchiverName)}, {"$version", num(99)}, {"$top", str("x")}}))},
        {"stray marker key", archiveOf(dict({{"$x", num(1)}}))},
        {"keys and values differ", archiveOf(dict({{"$keys", arr({num(1)})}, {"$values", arr({})}}))},
        {"truncated", archive.substr(0, archive.size() - 10)},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(KeyedUnarchiver::unarchiveObject(bytes), nullptr) << name;
    EXPECT_EQ(KeyedUnarchiver::unarchiveObject(std::shared_ptr<Data>()), nullptr);

    // Every prefix and a few thousand damaged copies: never a crash.
    for (size_t length = 0; length < archive.size(); ++length)
        KeyedUnarchiver::unarchiveObject(archive.substr(0, length));
    unsigned seed = 7;
    // The seed is fixed, so a failing round can be repeated. Each round changes one byte of a
    // fresh copy. The mask runs from 1 to 255 and never 0, so the byte really changes: in round
    // one the seed becomes 3429651764, and 1 + 3270 % 255 = 211. Results are ignored, because a
    // damaged copy may still be readable.
    for (int round = 0; round < 2000; ++round) {
        std::string damaged = archive;
        seed = seed * 1103515245u + 12345u;
        damaged[(seed >> 8) % damaged.size()] ^= char(1 + (seed >> 20) % 255);
        KeyedUnarchiver::unarchiveObject(damaged);
    }
}

TEST(KeyedArchiveTest, UnarchivableObjectsAreRefused) {
    std::shared_ptr<Error> error;
    // One value that cannot be archived, even inside a dictionary, makes the whole call fail, and
    // the message names its class.
    EXPECT_EQ(KeyedArchiver::archivedData(dict({{"error", Error::create("d", 1)}}), &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->localizedDescription().find("Error"), std::string::npos) << error->localizedDescription();
    // An empty pointer is not the null object: null() round-trips above, while this gives no data.
    EXPECT_EQ(KeyedArchiver::archivedData(Id()), nullptr);
}

} // namespace
} // namespace pf
