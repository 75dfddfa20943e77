/*
 * Checks a keyed store of property-list values, from typed reads and writes to the file behind it.
 * Each test creates a TempHome before touching the store, because the standard file's path lies
 * under that home's preferences directory. Setters change the object and synchronize() carries the
 * change to the file; proving that takes a second object on the same path, since the first could
 * answer from what it already holds. A file that cannot be loaded gives an empty store with
 * loadFailed() set, and stays as it was at least until a value is set and synchronized.
 */
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace pf {
namespace {

TEST(UserDefaultsTest, TypedValuesAndPermissiveReads) {
    TempHome home;
    auto defaults = UserDefaults::standard();
    // A missing key is not an error, so a stored 0 or false cannot be told from an absent key by
    // the typed reads; only objectForKey() shows the difference.
    EXPECT_EQ(defaults->objectForKey("absent"), nullptr);
    EXPECT_EQ(defaults->integerForKey("absent"), 0);
    EXPECT_FALSE(defaults->boolForKey("absent"));
    EXPECT_EQ(defaults->stringForKey("absent"), nullptr);

    defaults->setString("alice", "kMyAccont");
    defaults->setInteger(-42, "kNearbyActivitiesSortType");
    defaults->setBool(true, "kVoiceDisabled");
    defaults->setDouble(31.25, "kLatitudeaa");
    defaults->setObject(str("17 apples"), "text number");
    defaults->setObject(str("YES"), "text bool");
    defaults->setObject(dict({{"userInfo", dict({{"media_uid", str("42")}})}}), "kThirdPartyAccountInfo");

    EXPECT_EQ(defaults->stringForKey("kMyAccont")->utf8(), "alice");
    EXPECT_EQ(defaults->integerForKey("kNearbyActivitiesSortType"), -42);
    // Scalar reads convert: the stored integer comes back as text, and further down "17 apples"
    // yields its leading number, 17. Container reads do not, so asking for a dictionary where a
    // string is stored gives null.
    EXPECT_EQ(defaults->stringForKey("kNearbyActivitiesSortType")->utf8(), "-42");
    EXPECT_TRUE(defaults->boolForKey("kVoiceDisabled"));
    EXPECT_DOUBLE_EQ(defaults->doubleForKey("kLatitudeaa"), 31.25);
    EXPECT_EQ(defaults->integerForKey("text number"), 17);
    EXPECT_TRUE(defaults->boolForKey("text bool"));
    EXPECT_EQ(defaults->dictionaryForKey("kMyAccont"), nullptr);
    EXPECT_EQ(
        defaults->dictionaryForKey("kThirdPartyAccountInfo")->dictionaryForKey("userInfo")->textForKey("media_uid"),
        "42");

    // Setting null removes the key, just as removeObjectForKey() does.
    defaults->setObject(nullptr, "kMyAccont");
    EXPECT_EQ(defaults->objectForKey("kMyAccont"), nullptr);
    defaults->removeObjectForKey("kVoiceDisabled");
    EXPECT_FALSE(defaults->boolForKey("kVoiceDisabled"));
}

TEST(UserDefaultsTest, StoresCopiesAndRefusesWhatIsNotAPropertyList) {
    TempHome home;
    auto defaults = UserDefaults::standard();
    auto info = mutableDict({{"a", str("1")}});
    ASSERT_TRUE(defaults->setObject(info, "info"));
    // Changing the caller's dictionary after the set shows that the store is detached from it; a
    // shared object would read back as "changed".
    info->setObject(str("changed"), "a");
    EXPECT_EQ(defaults->dictionaryForKey("info")->textForKey("a"), "1");

    defaults->setString("kept", "key");
    // A null nested inside a container is enough to refuse the whole value. The refusal happens
    // before anything is replaced, so "key" keeps its earlier string and "other" is not created.
    EXPECT_FALSE(defaults->setObject(dict({{"bad", null()}}), "key"));
    EXPECT_FALSE(defaults->setObject(arr({null()}), "other"));
    EXPECT_EQ(defaults->stringForKey("key")->utf8(), "kept");
    EXPECT_EQ(defaults->objectForKey("other"), nullptr);
}

TEST(UserDefaultsTest, SynchronizeWritesAPrivateFileThatReadsBack) {
    TempHome home;
    std::string path = UserDefaults::standardPath();
    EXPECT_EQ(path, home.preferences() + "/" + Bundle::main()->bundleIdentifier() + ".plist");
    auto defaults = UserDefaults::standard();
    EXPECT_TRUE(defaults->synchronize()); // nothing to write
    EXPECT_FALSE(FileUtil::exists(path));

    // The half second would be lost if the file form kept whole seconds only.
    auto when = Date::dateWithTimeIntervalSinceReferenceDate(410227200.5);
    defaults->setObject(when, "ZRLastCheckVersionDate");
    defaults->setString("line\nbell\x07", "control"); // survives the file form
    // The length is passed explicitly because the first byte is NUL.
    defaults->setObject(Data::create("\x00\x01", 2), "kVUzudBindData");
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(FileUtil::permissions(path), 0600u);

    // Without the reset, standard() could hand back the same object and the reads below would not
    // touch the file.
    UserDefaults::resetStandard();
    auto reread = UserDefaults::standard();
    EXPECT_NE(reread, defaults);
    EXPECT_TRUE(isEqual(reread->objectForKey("ZRLastCheckVersionDate"), when));
    EXPECT_EQ(reread->stringForKey("control")->utf8(), "line\nbell\x07");
    EXPECT_EQ(reread->dataForKey("kVUzudBindData")->length(), 2u);
    EXPECT_TRUE(isEqual(reread->dictionaryRepresentation(), defaults->dictionaryRepresentation()));
}

TEST(UserDefaultsTest, BadFileIsKeptUntilSomethingIsSet) {
    TempHome home;
    struct Case {
        const char* name;
        std::string contents;
    };
    // The last case is a readable list whose root is an array, so a wrong root type counts as a
    // failed load too.
    const Case cases[] = {
        {"garbage", "this is not a property list"},
        {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>kMyAccont</key><string>al"},
        {"not a dictionary", "<plist><array><string>x</string></array></plist>"},
    };
    for (const Case& c : cases) {
        std::string path = home.file(std::string(c.name) + ".plist");
        ASSERT_TRUE(FileUtil::writeFileAtomically(path, c.contents));
        auto defaults = UserDefaults::createWithFile(path);
        EXPECT_TRUE(defaults->loadFailed()) << c.name;
        EXPECT_EQ(defaults->dictionaryRepresentation()->count(), 0u) << c.name;

        // Removing an absent key is not a change, so synchronize() succeeds without rewriting the
        // bad file.
        defaults->removeObjectForKey("absent");
        EXPECT_TRUE(defaults->synchronize());
        EXPECT_EQ(FileUtil::readFile(path), c.contents) << c.name;

        // A real change does replace the bad file, and the result loads normally.
        defaults->setInteger(5, "kGenderType");
        ASSERT_TRUE(defaults->synchronize()) << c.name;
        auto reread = UserDefaults::createWithFile(path);
        EXPECT_FALSE(reread->loadFailed());
        EXPECT_EQ(reread->integerForKey("kGenderType"), 5) << c.name;
    }
}

TEST(UserDefaultsTest, UnreadableFileIsNotReplacedByAnEmptyOne) {
    TempHome home;
    std::string path = home.file("prefs.plist");
    const std::string original = "<plist><dict><key>kMyAccont</key><string>alice</string></dict></plist>";
    // Mode 0000 makes the load fail although the contents themselves are valid.
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, original, 0000));
    if (::geteuid() == 0) {
        // The superuser reads anything: make the path unreadable by making it a directory.
        ASSERT_TRUE(FileUtil::remove(path));
        ASSERT_TRUE(FileUtil::createDirectories(path));
    }
    auto defaults = UserDefaults::createWithFile(path);
    EXPECT_TRUE(defaults->loadFailed());
    EXPECT_EQ(defaults->stringForKey("kMyAccont"), nullptr);
    EXPECT_TRUE(defaults->synchronize());
    if (::geteuid() == 0) {
        EXPECT_TRUE(FileUtil::isDirectory(path));
        defaults->setString("bob", "kMyAccont");
        EXPECT_FALSE(defaults->synchronize()); // a directory cannot be replaced: reported, not hidden
        EXPECT_TRUE(FileUtil::isDirectory(path));
    } else {
        // The untouched mode shows the file was not replaced. It must be checked before the chmod,
        // which is needed to read the contents back.
        EXPECT_EQ(FileUtil::permissions(path), 0000u);
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(FileUtil::readFile(path), original);
    }
}

} // namespace
} // namespace pf
