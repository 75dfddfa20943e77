/*
 * Checks how ZRRecentContactsModel stores recent contacts in a property list under the library
 * directory. Each test works in a temporary home, saves or plants a file, and builds a new model
 * to see what init() reads back. Covered are the limit of one hundred, the order, and files that
 * are damaged or of the wrong kind.
 */
#include "core/model/ZRUser.h"
#include "core/settings/ZRRecentContactsModel.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

namespace {

class RecentContactsTest : public ::testing::Test {
protected:
    // Reads the file directly, so the written form is checked without going through the model's
    // own loading.
    std::shared_ptr<pf::Array> stored() {
        return pf::as<pf::Array>(pf::PropertyList::propertyListWithContentsOfFile(ZRRecentContactsModel::filePath()));
    }
    pf::RunLoopDriver driver;
    pf::TempHome home;
};

} // namespace

TEST_F(RecentContactsTest, AtMostOneHundredAreWrittenInOrder) {
    EXPECT_EQ(ZRRecentContactsModel::filePath(), home.library() + "/ZRRecentContacts.plist");
    auto model = ZRRecentContactsModel::init();
    EXPECT_TRUE(model->recentContacts().empty());
    // Ids run from 1 to 150, so the element at index i must have id i + 1. The first hundred are
    // kept: index 99 holds id 100, and 101 to 150 are dropped.
    std::vector<std::shared_ptr<ZRUser>> users;
    for (int i = 1; i <= 150; ++i)
        users.push_back(ZRUser::initWithDictionary(pf::dict({{"userId", pf::num(i)}, {"petName", pf::str("u")}})));
    model->setRecentContacts(users);
    model->saveData();
    auto list = stored();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 100u);
    EXPECT_EQ(pf::as<pf::Dictionary>(list->objectAtIndex(99))->intForKey("userId"), 100);

    auto reread = ZRRecentContactsModel::init();
    ASSERT_EQ(reread->recentContacts().size(), 100u);
    EXPECT_EQ(reread->recentContacts()[0]->userId(), 1u);
}

TEST_F(RecentContactsTest, OnlyDictionariesBecomeContactsAndBadFilesLoseNothing) {
    struct Case {
        const char* name;
        std::string contents;
        std::size_t contacts;
    };
    // Four elements with a string in the middle: the string is skipped and the dictionary after it
    // is still read.
    const std::string threeAndAString = *pf::PropertyList::bytesWithPropertyList(
        pf::arr({pf::dict({{"userId", pf::num(1)}}), pf::str("x"), pf::dict({{"userId", pf::num(2)}}),
                 pf::dict({{"userId", pf::num(3)}})}));
    const Case cases[] = {
        {"three dictionaries and a string", threeAndAString, 3},
        {"corrupt", "<?xml version=\"1.0\"?><plist><array><dict>", 0},
        {"not a list", *pf::PropertyList::bytesWithPropertyList(pf::dict({{"userId", pf::num(1)}})), 0},
        {"empty file", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(ZRRecentContactsModel::filePath(), c.contents));
        auto model = ZRRecentContactsModel::init();
        EXPECT_EQ(model->recentContacts().size(), c.contacts);
        model->setRecentContacts({});
        model->saveData(); // an empty list writes nothing
        // The bytes must be unchanged, so a file that could not be read is not overwritten by the
        // empty list that came from it.
        EXPECT_EQ(pf::FileUtil::readFile(ZRRecentContactsModel::filePath()), std::optional<std::string>(c.contents));
    }
}
