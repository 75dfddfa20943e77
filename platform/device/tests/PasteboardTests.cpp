/*
 * Checks that persistent pasteboards are kept as files in one directory while transient ones live
 * only in the process. The fixture points Pasteboard at a directory under a temporary home, and
 * forgetProcess() sets the same directory again so that later lookups have only the files to go
 * on. The usual path is to write, forget, and look the name up again with creation switched off;
 * filesIn() then shows which files are left.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <set>
#include <string>

#include "platform/device/Pasteboard.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/testing/TempHome.h"

namespace {

// Returns a set because readdir() promises no order. A directory that cannot be opened gives an
// empty set, just like one without files.
std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(dir);
    }
    return names;
}

class PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override { pf::Pasteboard::setDirectory(directory); }
    void TearDown() override { pf::Pasteboard::setDirectory(""); }
    // What another process sees: only what is in the directory.
    void forgetProcess() { pf::Pasteboard::setDirectory(directory); }

    pf::TempHome home;
    // Must stay below home: members are initialised in declaration order, and this one calls
    // home.file().
    std::string directory = home.file("Pasteboards");
};

TEST_F(PasteboardTest, PersistentPasteboardsOutliveTheProcess) {
    // Without the create flag an unknown name gives null. An empty name is refused even with the
    // flag set.
    EXPECT_EQ(pf::Pasteboard::pasteboardWithName("slot", false), nullptr);
    EXPECT_EQ(pf::Pasteboard::pasteboardWithName("", true), nullptr);

    auto made = pf::Pasteboard::pasteboardWithName("slot", true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(pf::Pasteboard::pasteboardWithName("slot", false), made);
    // A pasteboard created by name starts out transient, so setPersistent(true) has to come before
    // anything is expected to survive forgetProcess().
    EXPECT_FALSE(made->isPersistent());
    made->setPersistent(true);
    ASSERT_TRUE(made->setDataForPasteboardType(pf::Data::create("first"), "org.type"));
    ASSERT_TRUE(made->setDataForPasteboardType(pf::Data::create("second"), "org.other"));
    // One item: the second write replaced the first.
    EXPECT_EQ(made->dataForPasteboardType("org.type"), nullptr);

    // Never made persistent, so after forgetProcess() this name must be unknown again.
    auto transient = pf::Pasteboard::pasteboardWithName("transient", true);
    transient->setDataForPasteboardType(pf::Data::create("x"), "org.type");

    forgetProcess();
    auto seen = pf::Pasteboard::pasteboardWithName("slot", false);
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen->isPersistent());
    ASSERT_NE(seen->dataForPasteboardType("org.other"), nullptr);
    EXPECT_EQ(seen->dataForPasteboardType("org.other")->toString(), "second");
    EXPECT_EQ(pf::Pasteboard::pasteboardWithName("transient", false), nullptr);

    // A pasteboard held from before sees what another process writes.
    seen->setDataForPasteboardType(pf::Data::create("third"), "org.other");
    EXPECT_EQ(made->dataForPasteboardType("org.other")->toString(), "third");

    // Writes leave no temporary files behind.
    EXPECT_EQ(filesIn(directory), (std::set<std::string>{"slot.pasteboard"}));
}

TEST_F(PasteboardTest, TransientAgainKeepsItemsInTheProcessOnly) {
    auto pasteboard = pf::Pasteboard::pasteboardWithName("p", true);
    pasteboard->setPersistent(true);
    pasteboard->setDataForPasteboardType(pf::Data::create("kept"), "t");
    // Switching persistence off removes the file but keeps the items in memory: the data is still
    // readable while the directory is empty.
    pasteboard->setPersistent(false);
    EXPECT_EQ(pasteboard->dataForPasteboardType("t")->toString(), "kept");
    EXPECT_TRUE(filesIn(directory).empty());
    pf::Pasteboard::removePasteboardWithName("p");
    EXPECT_EQ(pf::Pasteboard::pasteboardWithName("p", false), nullptr);
}

TEST_F(PasteboardTest, AnyNameStaysInsideTheDirectory) {
    // The names cover path separators, the special directory names, a percent sign, and a space
    // with non-ASCII bytes. Each one is also stored as the pasteboard's data, so the second loop
    // can tell if two names were mixed up.
    for (const std::string name : {"../escape", "a/b", "..", ".", "100%", "caf\xc3\xa9 slot"}) {
        auto pasteboard = pf::Pasteboard::pasteboardWithName(name, true);
        ASSERT_NE(pasteboard, nullptr) << name;
        pasteboard->setPersistent(true);
        ASSERT_TRUE(pasteboard->setDataForPasteboardType(pf::Data::create(name), "t")) << name;
        // The parent of the path being the directory itself means the whole name became a single
        // file name, with no separator left in it.
        EXPECT_EQ(pf::FileUtil::directoryOf(pf::Pasteboard::pathForName(name)), directory) << name;
    }
    // Six names must give six files; a mapping that sent two names to one file would leave fewer.
    EXPECT_EQ(filesIn(directory).size(), 6u);
    // Used unchanged, "../escape" would lead from Pasteboards up to home and create this file
    // there.
    EXPECT_FALSE(pf::FileUtil::exists(home.file("escape.pasteboard")));
    forgetProcess();
    for (const std::string name : {"../escape", "a/b", "..", ".", "100%", "caf\xc3\xa9 slot"}) {
        auto pasteboard = pf::Pasteboard::pasteboardWithName(name, false);
        ASSERT_NE(pasteboard, nullptr) << name;
        EXPECT_EQ(pasteboard->dataForPasteboardType("t")->toString(), name);
    }
}

TEST_F(PasteboardTest, FilesThatAreNotPasteboardsHoldNoItems) {
    auto plist = [](const pf::Id& value) { return *pf::PropertyList::bytesWithPropertyList(value); };
    // The contents come closer to a real pasteboard step by step: no property list at all, a bare
    // binary header, a top-level array, items that is not a list, a list without dictionaries, and
    // last a dictionary whose value is not data.
    const std::vector<std::string> contents = {
        "",
        "garbage \x01\x02\xff",
        "bplist00\xff\xff\xff",
        plist(pf::arr({pf::str("items")})),
        plist(pf::dict({{"items", pf::str("not a list")}})),
        plist(pf::dict({{"items", pf::arr({pf::str("x"), pf::num(1)})}})),
        plist(pf::dict({{"items", pf::arr({pf::dict({{"t", pf::str("not data")}})})}})),
    };
    // The junk file is written directly, before any pasteboard has stored something, so the test
    // creates the directory itself.
    ASSERT_TRUE(pf::FileUtil::createDirectories(directory));
    for (const std::string& bytes : contents) {
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(pf::Pasteboard::pathForName("junk"), bytes));
        // Without this, the lookup could return the pasteboard from the previous round instead of
        // starting from the new bytes.
        forgetProcess();
        auto pasteboard = pf::Pasteboard::pasteboardWithName("junk", false);
        ASSERT_NE(pasteboard, nullptr);
        // The file's existence alone makes the pasteboard persistent, even when nothing in it can
        // be used.
        EXPECT_TRUE(pasteboard->isPersistent());
        EXPECT_EQ(pasteboard->dataForPasteboardType("t"), nullptr);
        // Writing over it works.
        ASSERT_TRUE(pasteboard->setDataForPasteboardType(pf::Data::create("ok"), "t"));
        EXPECT_EQ(pasteboard->dataForPasteboardType("t")->toString(), "ok");
    }
}

} // namespace

namespace {

// Adds only a separate suite name; the directory setup and the helpers are inherited.
class GeneralPasteboardTest : public PasteboardTest {};

TEST_F(GeneralPasteboardTest, GeneralAndUniquelyNamedPasteboardsArePersistentFilesBesideTheNamedOnes) {
    auto general = pf::Pasteboard::generalPasteboard();
    ASSERT_NE(general, nullptr);
    EXPECT_TRUE(general->isPersistent());
    EXPECT_EQ(pf::Pasteboard::generalPasteboard(), general);
    ASSERT_TRUE(general->setDataForPasteboardType(pf::Data::create("shared"), "org.type"));

    auto first = pf::Pasteboard::pasteboardWithUniqueName();
    auto second = pf::Pasteboard::pasteboardWithUniqueName();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->name(), second->name());
    // Unlike a pasteboard created by name, one with a unique name is persistent from the start.
    EXPECT_TRUE(first->isPersistent());
    first->setDataForPasteboardType(pf::Data::create("one"), "org.type");

    forgetProcess();
    EXPECT_EQ(pf::Pasteboard::generalPasteboard()->dataForPasteboardType("org.type")->toString(), "shared");
    // The generated name is what another process needs to reach this pasteboard, so it must work
    // with an ordinary lookup.
    auto seen = pf::Pasteboard::pasteboardWithName(first->name(), false);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->dataForPasteboardType("org.type")->toString(), "one");
    // The files belong to general, first and second. The second one counts although no data was
    // ever put on it.
    EXPECT_EQ(filesIn(directory).size(), 3u);
}

} // namespace

namespace {

TEST_F(PasteboardTest, StringsArePlainTextItemsSeenByOtherProcesses) {
    auto general = pf::Pasteboard::generalPasteboard();
    // No string at all is nullopt, which differs from the empty string that is stored further
    // down.
    EXPECT_EQ(general->string(), std::nullopt);
    // Another type is no string.
    ASSERT_TRUE(general->setDataForPasteboardType(pf::Data::create("<b/>"), "public.html"));
    EXPECT_EQ(general->string(), std::nullopt);

    ASSERT_TRUE(general->setString("héllo 中\nline two"));
    EXPECT_EQ(general->string(), "héllo 中\nline two");
    // setString() stores its text under this type, so readers that ask by type find it too.
    ASSERT_NE(general->dataForPasteboardType("public.utf8-plain-text"), nullptr);
    EXPECT_EQ(general->dataForPasteboardType("public.html"), nullptr) << "the string replaced every item";

    forgetProcess();
    EXPECT_EQ(pf::Pasteboard::generalPasteboard()->string(), "héllo 中\nline two");

    // An empty string is a string; a transient pasteboard holds one too.
    ASSERT_TRUE(pf::Pasteboard::generalPasteboard()->setString(""));
    EXPECT_EQ(pf::Pasteboard::generalPasteboard()->string(), "");
    auto transient = pf::Pasteboard::pasteboardWithName("t", true);
    ASSERT_TRUE(transient->setString("kept"));
    EXPECT_EQ(transient->string(), "kept");
}

} // namespace
