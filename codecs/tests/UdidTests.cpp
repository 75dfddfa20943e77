/*
 * Exercises how an app obtains a device-wide identifier from two places: its own user defaults and
 * a row of numbered pasteboard slots shared with other apps. The fixture plays one device with a
 * temporary home, a pasteboard directory and a fake clock. Its tests plant slots or defaults,
 * start a provider, and check the returned value, the error code and text, and what was written
 * back. Further tests run the static entry points and separate processes started from the same
 * binary. The pasteboard directory and the clock are process-wide, so the fixture sets them before
 * a test and resets them after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "codecs/udid/SlotUDID.h"
#include "platform/base/Clock.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/TempHome.h"

namespace {

const std::string kZeros(40, '0');

// A null error yields a marker text, so a failed comparison prints something readable instead of
// crashing on the dereference.
std::string errorText(const std::shared_ptr<pf::Error>& error) {
    return error ? error->userInfo()->textForKey("description") : std::string("(no error)");
}

std::string slotName(int n) {
    return "org.SlotUDID.slot." + std::to_string(n);
}

// One device: a home (the app's user defaults) and a pasteboard directory. A new provider is a new launch.
class UdidTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::Pasteboard::setDirectory(pasteboards);
        clock = pf::FakeClock::install();
    }
    void TearDown() override {
        pf::Pasteboard::setDirectory("");
        pf::Clock::setShared(nullptr);
    }

    // The app ends (its defaults reach the disk) and starts again.
    std::unique_ptr<SlotUDIDProvider> relaunch(const SlotUDIDNames& names = SlotUDID::names) {
        // Defaults are written out before the shared instance is dropped; in the reverse order the
        // next launch would not find what the last one stored.
        pf::UserDefaults::standard()->synchronize();
        pf::UserDefaults::resetStandard();
        pf::Pasteboard::setDirectory(pasteboards);
        return std::make_unique<SlotUDIDProvider>(names);
    }

    // Another app writes a slot.
    void writeSlot(int n, const pf::Id& dictionary) {
        // Passing true creates a missing pasteboard. Lookups pass false, so that checking a slot
        // does not itself take it.
        auto pasteboard = pf::Pasteboard::pasteboardWithName(slotName(n), true);
        pasteboard->setPersistent(true);
        pasteboard->setDataForPasteboardType(pf::KeyedArchiver::archivedData(dictionary), "org.SlotUDID");
    }
    // Takes raw bytes and a type name, so a test can plant content that writeSlot could not
    // produce.
    void writeSlotData(int n, const std::string& bytes, const std::string& type = "org.SlotUDID") {
        auto pasteboard = pf::Pasteboard::pasteboardWithName(slotName(n), true);
        pasteboard->setPersistent(true);
        pasteboard->setDataForPasteboardType(pf::Data::create(bytes), type);
    }
    // Decodes through the provider's own reader, so a slot is seen as the code under test would
    // see it. A missing pasteboard gives null.
    std::shared_ptr<pf::Dictionary> slot(int n) {
        auto pasteboard = pf::Pasteboard::pasteboardWithName(slotName(n), false);
        return pasteboard ? SlotUDIDProvider(SlotUDID::names).getDictFromPasteboard(*pasteboard) : nullptr;
    }
    // The fixed app id marks the writer: a slot that still holds OTHER-APP was not overwritten by
    // the provider.
    static std::shared_ptr<pf::Dictionary> otherApp(const std::string& identifier) {
        return pf::dict({{"SlotUDID", pf::str(identifier)}, {"SlotUDID_appUID", pf::str("OTHER-APP")}});
    }
    std::shared_ptr<pf::Dictionary> stored() { return pf::UserDefaults::standard()->dictionaryForKey("SlotUDID"); }

    pf::TempHome home;
    // Members are initialised in declaration order, so home has to stay above this one, which is
    // built from it.
    std::string pasteboards = home.file("Pasteboards");
    std::shared_ptr<pf::FakeClock> clock;
};

// Each is 39 hex letters plus one digit, 40 lower-case characters in all, the form an identifier
// must have to be counted.
const std::string X = std::string(39, 'a') + "1";
const std::string Y = std::string(39, 'b') + "2";
const std::string Z = std::string(39, 'c') + "3";

TEST_F(UdidTest, FirstRunMakesAnIdentifierAndTakesSlotZero) {
    auto provider = relaunch();
    std::shared_ptr<pf::Error> error;
    std::string value = provider->valueWithError(&error);
    EXPECT_TRUE(std::regex_match(value, std::regex("[0-9a-f]{40}"))) << value;
    // The error is filled in on success too. Code 0 means success, and the text tells how the
    // value was obtained.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), "org.SlotUDID");
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(errorText(error), "SlotUDID succesfully retrieved");

    auto pasteboard = pf::Pasteboard::pasteboardWithName(slotName(0), false);
    ASSERT_NE(pasteboard, nullptr);
    EXPECT_TRUE(pasteboard->isPersistent());
    EXPECT_EQ(pf::Pasteboard::pasteboardWithName(slotName(1), false), nullptr);
    auto slotZero = slot(0);
    auto saved = stored();
    ASSERT_NE(saved, nullptr);
    // Slot and defaults hold the same four entries: identifier, slot name, app id and creation
    // time.
    EXPECT_TRUE(slotZero->isEqual(*saved));
    EXPECT_EQ(saved->textForKey("SlotUDID"), value);
    EXPECT_EQ(saved->textForKey("SlotUDID_slot"), slotName(0));
    EXPECT_TRUE(std::regex_match(saved->textForKey("SlotUDID_appUID"), std::regex("[0-9A-F-]{36}")));
    EXPECT_TRUE(pf::isEqual(saved->objectForKey("SlotUDID_createdTS"),
                            pf::Date::dateWithTimeIntervalSinceReferenceDate(clock->now())));
    EXPECT_EQ(saved->count(), 4u);

    // The same provider answers its second call from memory, which shows only in the text; value
    // and code stay the same.
    EXPECT_EQ(provider->valueWithError(&error), value);
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(errorText(error), "SlotUDID in cache from first call");

    // Next launch: the stored identifier, and no slot written.
    clock->advance(3600);
    provider = relaunch();
    EXPECT_EQ(provider->valueWithError(&error), value);
    EXPECT_EQ(errorText(error), "SlotUDID succesfully retrieved");
    EXPECT_EQ(pf::Pasteboard::pasteboardWithName(slotName(1), false), nullptr);
    // An hour has passed on the clock, so equality here also proves that the creation time was not
    // renewed.
    EXPECT_TRUE(stored()->isEqual(*saved));
}

TEST_F(UdidTest, RemembersItsSlotAndRewritesItOnlyWhenItIsTheFirstFreeOne) {
    std::string value = relaunch()->valueWithError(nullptr);
    // Frees the slot this app remembers as its own and leaves a foreign identifier in slot 1,
    // making slot 0 both the remembered slot and the first free one.
    pf::Pasteboard::removePasteboardWithName(slotName(0));
    writeSlot(1, otherApp(Y));
    std::shared_ptr<pf::Error> error;
    EXPECT_EQ(relaunch()->valueWithError(&error), value);
    // The one copy left on the pasteboards is Y, which disagrees with the stored value, hence code
    // 2 although the stored value is returned.
    EXPECT_EQ(error->code(), 2);
    ASSERT_NE(slot(0), nullptr);
    EXPECT_EQ(slot(0)->textForKey("SlotUDID"), value);
}

TEST_F(UdidTest, StoredIdentifierWinsOverTheVoteAndReportsTheDiscrepancy) {
    relaunch();
    // Set after the relaunch above, because a relaunch replaces the shared defaults instance. The
    // entry claims slot 3 and X, while the slots below vote three to one for Y.
    pf::UserDefaults::standard()->setObject(
        pf::dict({{"SlotUDID", pf::str(X)}, {"SlotUDID_slot", pf::str(slotName(3))}}), "SlotUDID");
    writeSlot(0, otherApp(Y));
    writeSlot(1, otherApp(Y));
    writeSlot(2, otherApp(Y));
    writeSlot(3, otherApp(X));
    std::shared_ptr<pf::Error> error;
    EXPECT_EQ(relaunch()->valueWithError(&error), X);
    EXPECT_EQ(error->code(), 2);
    EXPECT_EQ(errorText(error),
              "Found a discrepancy between stored SlotUDID (reliable) and redundant copies; one of the apps on the "
              "device is most likely corrupting the SlotUDID protocol");
    // Slot 4 is the first free one, but the app remembers slot 3, so nothing is written.
    EXPECT_EQ(pf::Pasteboard::pasteboardWithName(slotName(4), false), nullptr);
}

TEST_F(UdidTest, WithoutStoredIdentifierTheMostHeldOneIsAdoptedIntoTheFirstFreeSlot) {
    for (int n = 0; n < 10; ++n) {
        // Z sits in slots 0, 3, 6 and 9. As it also comes first, a provider that took the first
        // identifier it met would return Z and fail here.
        writeSlot(n, otherApp(n % 3 == 0 ? Z : Y)); // Y six times, Z four times
    }
    std::shared_ptr<pf::Error> error;
    EXPECT_EQ(relaunch()->valueWithError(&error), Y);
    // Without a stored identifier there is nothing for the slots to contradict, so a split vote
    // still reports success.
    EXPECT_EQ(error->code(), 0);
    ASSERT_NE(slot(10), nullptr);
    EXPECT_EQ(slot(10)->textForKey("SlotUDID"), Y);
    EXPECT_EQ(stored()->textForKey("SlotUDID"), Y);
    EXPECT_EQ(stored()->textForKey("SlotUDID_slot"), slotName(10));
    EXPECT_EQ(slot(0)->textForKey("SlotUDID_appUID"), "OTHER-APP");
}

TEST_F(UdidTest, AllSlotsTakenStillSavesTheDictionary) {
    for (int n = 0; n < SlotUDIDProvider::kSlotCount; ++n) {
        writeSlot(n, otherApp(Z));
    }
    EXPECT_EQ(relaunch()->valueWithError(nullptr), Z);
    ASSERT_NE(stored(), nullptr);
    EXPECT_EQ(stored()->textForKey("SlotUDID"), Z);
    // With no free slot there is no slot name to remember, so the key is left out while the
    // identifier is kept.
    EXPECT_EQ(stored()->objectForKey("SlotUDID_slot"), nullptr);
}

TEST_F(UdidTest, OptOutHandsOutZerosUntilRevoked) {
    auto provider = relaunch();
    std::string value = provider->valueWithError(nullptr);
    provider->setOptOut(true);
    std::shared_ptr<pf::Error> error;
    // The provider has already answered once, so zeros here show that setOptOut also discards the
    // cached value.
    EXPECT_EQ(provider->valueWithError(&error), kZeros);
    EXPECT_EQ(error->code(), 1);
    const std::string date = pf::Date::dateWithTimeIntervalSinceReferenceDate(clock->now())->description();
    const std::string text = errorText(error);
    const std::string head = "Application with unique id ";
    const std::string tail = " is opted-out from SlotUDID as of " + date;
    // The app id differs from run to run, so the text is checked in three pieces: 27 characters of
    // head, 36 of id, then the tail from position 63. The length is asserted first because substr
    // throws when its start lies past the end.
    ASSERT_EQ(text.size(), head.size() + 36 + tail.size()) << text;
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(text.substr(head.size(), 36), std::regex("[0-9A-F-]{36}"))) << text;
    EXPECT_EQ(text.substr(head.size() + 36), tail);
    EXPECT_EQ(provider->valueWithError(&error), kZeros);
    EXPECT_EQ(errorText(error), "SlotUDID in cache from first call");
    // The opt-out holds across launches and leaves the slot alone.
    EXPECT_EQ(relaunch()->valueWithError(nullptr), kZeros);
    EXPECT_EQ(slot(0)->objectForKey("SlotUDID_optOutTS"), nullptr);

    provider = relaunch();
    provider->setOptOut(false);
    // The first identifier comes back, so opting out hides it without erasing it.
    EXPECT_EQ(provider->valueWithError(&error), value);
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(stored()->objectForKey("SlotUDID_optOutTS"), nullptr);
}

TEST_F(UdidTest, SlotsHoldingGarbageCountAsFree) {
    // Builds well-formed archives with unsuitable contents, so those cases are rejected for what
    // they hold and not for failing to decode.
    const auto archive = [](const pf::Id& value) { return pf::KeyedArchiver::archivedData(value)->toString(); };
    struct Case {
        const char* what;
        std::string bytes;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"random bytes", "\x00\x01garbage\xff", "org.SlotUDID"},
        {"a property list that is no archive", "<plist><array/></plist>", "org.SlotUDID"},
        {"an archived array", archive(pf::arr({pf::str(Y)})), "org.SlotUDID"},
        {"a dictionary without identifier", archive(pf::dict({{"SlotUDID_appUID", pf::str("A")}})), "org.SlotUDID"},
        {"a number as identifier", archive(pf::dict({{"SlotUDID", pf::num(7)}})), "org.SlotUDID"},
        {"an identifier of the wrong form", archive(pf::dict({{"SlotUDID", pf::str("short")}})), "org.SlotUDID"},
        {"an upper-case identifier", archive(pf::dict({{"SlotUDID", pf::str(std::string(40, 'A'))}})), "org.SlotUDID"},
        {"another data type", archive(otherApp(Y)), "public.text"},
    };
    for (const auto& c : cases) {
        pf::TempHome device;
        // The member is reassigned because relaunch() applies it again. A new directory per case
        // keeps the identifier written to slot 0 by one case from being found by the next.
        pasteboards = device.file("Pasteboards");
        pf::Pasteboard::setDirectory(pasteboards);
        writeSlotData(0, c.bytes, c.type);
        std::shared_ptr<pf::Error> error;
        std::string value = relaunch()->valueWithError(&error);
        EXPECT_TRUE(SlotUDIDProvider::isIdentifier(value)) << c.what;
        // Some cases carry Y inside an array or under another type; it must not be picked up from
        // there.
        EXPECT_NE(value, Y) << c.what;
        EXPECT_EQ(error->code(), 0) << c.what;
        // The new identifier landed in slot 0 itself, which proves that the bad content did not
        // block the slot.
        EXPECT_EQ(slot(0)->textForKey("SlotUDID"), value) << c.what;
    }
    // A pasteboard file that is itself garbage.
    pf::TempHome device;
    pasteboards = device.file("Pasteboards");
    pf::Pasteboard::setDirectory(pasteboards);
    ASSERT_TRUE(pf::FileUtil::createDirectories(pasteboards));
    // The path is derived from the current pasteboard directory, so that has to be set and created
    // first.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(pf::Pasteboard::pathForName(slotName(0)), "not a pasteboard"));
    std::string value = relaunch()->valueWithError(nullptr);
    EXPECT_EQ(slot(0)->textForKey("SlotUDID"), value);
}

TEST_F(UdidTest, TheCopiesShareOneIdentifierExceptTheSocialOne) {
    std::shared_ptr<pf::Error> error;
    std::string value = SlotUDID::valueWithError(&error);
    EXPECT_EQ(errorText(error), "SlotUDID succesfully retrieved");
    // These classes answer with the identifier obtained above; the check on slot 1 further down
    // shows that they took no slot of their own.
    EXPECT_EQ(TVStatSlotUDID::value(), value);
    EXPECT_EQ(ZTA4QCSlotUDID::value(), value);
    EXPECT_EQ(SlotUDID::value(), value);

    std::string social = VDSocialSlotUDID::valueWithError(&error);
    EXPECT_EQ(error->domain(), "org.VDSocialSlotUDID");
    EXPECT_EQ(errorText(error), "VDSocialSlotUDID succesfully retrieved");
    EXPECT_TRUE(SlotUDIDProvider::isIdentifier(social));
    EXPECT_NE(social, value);
    auto socialSlot = pf::Pasteboard::pasteboardWithName("org.VDSocialSlotUDID.slot.0", false);
    ASSERT_NE(socialSlot, nullptr);
    // The social variant uses its own prefix for the pasteboard name, the defaults entry and the
    // dictionary keys, which is what keeps its identifier apart.
    EXPECT_EQ(VDSocialSlotUDID::_getDictFromPasteboard(*socialSlot)->textForKey("VDSocialSlotUDID"), social);
    EXPECT_EQ(pf::UserDefaults::standard()->dictionaryForKey("VDSocialSlotUDID")->textForKey("VDSocialSlotUDID_slot"),
              "org.VDSocialSlotUDID.slot.0");
    EXPECT_EQ(slot(1), nullptr);
    EXPECT_EQ(stored()->textForKey("SlotUDID"), value);

    // Two calls in a row must differ although the test does not advance the clock between them.
    EXPECT_NE(SlotUDID::_generateFreshSlotUDID(), SlotUDID::_generateFreshSlotUDID());
    EXPECT_TRUE(SlotUDIDProvider::isIdentifier(VDSocialSlotUDID::_generateFreshVDSocialSlotUDID()));
}

// --- Separate processes against one pasteboard directory

// Run by the test below in a child process: prints this app's identifier into the file $KM_UDID_CHILD_OUT.
TEST(UdidChildProcess, WriteIdentifier) {
    const char* out = std::getenv("KM_UDID_CHILD_OUT");
    if (out == nullptr) {
        GTEST_SKIP() << "runs only as a child of UdidProcesses";
    }
    std::string value = SlotUDID::value();
    // Saves the defaults before the process ends, so that a later child with the same home finds
    // its stored copy.
    pf::UserDefaults::standard()->synchronize();
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(out, value));
}

// Forks and then executes this same binary, so the child starts with fresh static state and holds
// no identifier cached by the parent. The result travels back through the file named by out.
std::string runChild(const std::string& home, const std::string& pasteboards, const std::string& out) {
    pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the parent's environment is unchanged.
        setenv("HOME", home.c_str(), 1);
        setenv("KM_PASTEBOARD_DIR", pasteboards.c_str(), 1);
        setenv("KM_UDID_CHILD_OUT", out.c_str(), 1);
        // The child runs its one test whatever share of the cases this process was given.
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        if (!freopen("/dev/null", "w", stdout)) {
            // Using _exit skips the exit handlers and stream buffers inherited from the parent.
            _exit(126);
        }
        execl("/proc/self/exe", "child", "--gtest_filter=UdidChildProcess.WriteIdentifier",
              static_cast<char*>(nullptr));
        // Reached only if execl fails; the nonzero status then fails the check in the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return pf::FileUtil::readFile(out).value_or("");
}

TEST(UdidProcesses, AppsRunOneAfterTheOtherShareTheIdentifier) {
    // Two homes and one pasteboard directory stand for two apps on one device.
    pf::TempHome device;
    const std::string pasteboards = device.file("Pasteboards");
    ASSERT_TRUE(pf::FileUtil::createDirectories(device.file("appA")));
    ASSERT_TRUE(pf::FileUtil::createDirectories(device.file("appB")));

    std::string first = runChild(device.file("appA"), pasteboards, device.file("a1"));
    ASSERT_TRUE(SlotUDIDProvider::isIdentifier(first)) << first;
    // Another app adopts it from the slot and takes the next slot.
    EXPECT_EQ(runChild(device.file("appB"), pasteboards, device.file("b1")), first);
    // The first app again: its own stored copy, and no further slot.
    EXPECT_EQ(runChild(device.file("appA"), pasteboards, device.file("a2")), first);

    // The parent now looks at the directory the children used. App A holds slot 0 and app B slot
    // 1; slot 2 is free because A's second run wrote none.
    pf::Pasteboard::setDirectory(pasteboards);
    EXPECT_NE(pf::Pasteboard::pasteboardWithName(slotName(0), false), nullptr);
    EXPECT_NE(pf::Pasteboard::pasteboardWithName(slotName(1), false), nullptr);
    EXPECT_EQ(pf::Pasteboard::pasteboardWithName(slotName(2), false), nullptr);
    pf::Pasteboard::setDirectory("");
}

} // namespace
