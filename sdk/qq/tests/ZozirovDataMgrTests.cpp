/*
 * Tests the process-wide store that hands out a key for each object, looks objects up by key and
 * copies them to the general pasteboard. Keys are a class name, an underscore and a number. The
 * store outlives each test, so the fixture empties it first; the numbering is not restarted by
 * that, and expectations are built from the first key received.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Data.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/Share/ZozirovDataMgr.h"
#include "sdk/qq/tests/QQMessagingFixture.h"

namespace {

class ZozirovDataMgrTest : public QQMessagingFixture {
public:
    void SetUp() override {
        QQMessagingFixture::SetUp();
        store.removeAllObject();
    }
    ZozirovDataMgr& store = ZozirovDataMgr::getInstance();
};

ZozirovStoredObject dictionary(const char* value) {
    auto object = pf::MutableDictionary::create();
    // Only the first half of the stored object is set; messages go into the second half instead.
    object->setObject(pf::Data::create(value), "file_data");
    return {object, nullptr};
}

TEST_F(ZozirovDataMgrTest, KeysAreNeverReusedAndRemovingAllEmptiesTheStore) {
    auto first = store.addObjectInDataMgr(dictionary("a"));
    auto second = store.addObjectInDataMgr(dictionary("b"));
    ASSERT_TRUE(first && second);
    // The process-wide store numbers on from what earlier users took.
    std::string group = first->substr(0, first->rfind('_'));
    // Splits at the last underscore. If the first key ends in _7, the second must end in _8 and
    // the third in _9.
    const int base = std::stoi(first->substr(first->rfind('_') + 1));
    EXPECT_EQ(group, "NSMutableDictionary");
    EXPECT_EQ(*second, group + "_" + std::to_string(base + 1));

    EXPECT_TRUE(store.removeKeyFromDataMgr(*first));
    EXPECT_FALSE(store.objByKey(*first));
    // The number of the removed key stays unused; reusing a number could overwrite an object that
    // is still alive.
    auto third = store.addObjectInDataMgr(dictionary("c"));
    EXPECT_EQ(*third, group + "_" + std::to_string(base + 2)) << "a key after a removal is new";
    auto kept = pf::as<pf::Dictionary>(store.objByKey(*second).object);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->dataForKey("file_data")->toString(), "b") << "the live object is not replaced";

    // Another class has its own numbering.
    auto message = store.addObjectInDataMgr({nullptr, QQApiMessage::messageWithObject(nullptr)});
    ASSERT_TRUE(message);
    // Searching backwards from position 0 tests for a prefix.
    EXPECT_EQ(message->rfind("QQApiMessage_", 0), 0u);

    // Answers true but leaves the entry in place, as the next line shows.
    EXPECT_TRUE(store.removeObjectFromDataMgr(*second));
    EXPECT_TRUE(store.objByKey(*second));
    EXPECT_TRUE(store.removeAllObject());
    EXPECT_FALSE(store.objByKey(*second));
    EXPECT_FALSE(store.objByKey(*message));
    EXPECT_TRUE(store.dataDic().empty());
}

TEST_F(ZozirovDataMgrTest, KeysSizesAndThePasteboard) {
    EXPECT_EQ(store.addObjectInDataMgr({}), std::nullopt);
    auto key = store.addObjectInDataMgr(dictionary("bytes"));
    ASSERT_TRUE(key);
    struct Case {
        std::string key;
        bool removes;
        bool sized;
    };
    // Removal judges the form of the key: it needs an underscore with a name before it, so
    // Missing_0 succeeds with nothing stored. Size and pasteboard need a stored object.
    const Case cases[] = {
        {"nounderscore", false, false}, {"_0", false, false}, {"Missing_0", true, false}, {*key, true, true}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(store.objSize(entry.key) > 0, entry.sized);
        EXPECT_EQ(store.addObjectInPastboard(entry.key).has_value(), entry.sized);
    }
    auto type = store.addObjectInPastboard(*key);
    EXPECT_EQ(type, std::string("ver.arovadu.diviz.ozar") + *key);
    auto data = pf::Pasteboard::generalPasteboard()->dataForPasteboardType(*type);
    ASSERT_TRUE(data);
    // The reported size is that of the bytes placed on the pasteboard.
    EXPECT_EQ(data->length(), store.objSize(*key));
    // Runs last, because it removes the object the checks above rely on.
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(store.removeKeyFromDataMgr(entry.key), entry.removes);
    }
    EXPECT_EQ(store.objSize(*key), 0u);
}

} // namespace
