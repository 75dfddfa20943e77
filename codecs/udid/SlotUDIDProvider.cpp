/*
 * Produces the device identifier and keeps it in three places: a cache in memory, a dictionary in
 * the app's user defaults, and that dictionary's archive in one of the shared pasteboard slots. A
 * call to valueWithError answers from the cache or runs compute, which reads the defaults, counts
 * the identifiers in the slots, picks a value and writes back what was absent. setOptOut changes
 * the stored dictionary and then empties the cache, so that the next call computes again. Every
 * storage name and status text is built from the storage word, so copies with the same word meet
 * in the same storage.
 */
#include "codecs/udid/SlotUDIDProvider.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <random>
#include <unistd.h>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/crypto/Digest.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"

namespace {

// Texts of the statuses, written for the word "SlotUDID"; other copies put their own word in its place.
constexpr const char* kInCacheText = "SlotUDID in cache from first call";
constexpr const char* kRetrievedText = "SlotUDID succesfully retrieved";
constexpr const char* kOptedOutFormat = "Application with unique id %@ is opted-out from SlotUDID as of %@";
constexpr const char* kDiscrepancyText =
    "Found a discrepancy between stored SlotUDID (reliable) and redundant copies; one of the apps on the device is "
    "most likely corrupting the SlotUDID protocol";

// The process's globally unique text: a new text on every request.
std::string globallyUniqueText() {
    // Atomic, so that two threads asking at once get different numbers and so different texts
    // within this process.
    static std::atomic<unsigned long long> counter{0};
    char tail[48];
    std::snprintf(tail, sizeof(tail), "-%d-%016llX", static_cast<int>(::getpid()), ++counter);
    return pf::Uuid::randomString() + tail;
}

std::shared_ptr<pf::Date> now() {
    return pf::Date::dateWithTimeIntervalSinceReferenceDate(pf::Clock::currentTime());
}

} // namespace

// Keeps a reference, not a copy: the names must outlive the provider. SlotUDIDOf passes a static
// constexpr member, which does.
SlotUDIDProvider::SlotUDIDProvider(const SlotUDIDNames& names) : mNames(names) {}

// Puts the storage word in place of each "SlotUDID" in the text. The search resumes behind the
// inserted word, because that word may itself contain "SlotUDID": with "VDSocialSlotUDID",
// resuming at the same place would find the new text again and never end.
std::string SlotUDIDProvider::word(const char* text) const {
    std::string result = text;
    const std::string from = "SlotUDID";
    const std::string to = mNames.storageWord;
    for (std::size_t at = result.find(from); at != std::string::npos; at = result.find(from, at + to.size())) {
        result.replace(at, from.size(), to);
    }
    return result;
}

std::string SlotUDIDProvider::key(const char* suffix) const {
    return std::string(mNames.storageWord) + suffix;
}

std::string SlotUDIDProvider::pasteboardType() const {
    return std::string("org.") + mNames.storageWord;
}

// With the word "SlotUDID", slot 0 is "org.SlotUDID.slot.0" and the last one
// "org.SlotUDID.slot.99". Apps find each other's slots by these names, so a change here cuts the
// app off from the identifiers already shared.
std::string SlotUDIDProvider::slotName(int slot) const {
    return pasteboardType() + ".slot." + std::to_string(slot);
}

// Slots can be written by other apps, so compute lets a text take part in the vote only if it
// passes here. Upper-case digits are refused.
bool SlotUDIDProvider::isIdentifier(const std::string& text) {
    if (text.size() != 40) {
        return false;
    }
    for (char b : text) {
        if (!((b >= '0' && b <= '9') || (b >= 'a' && b <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string SlotUDIDProvider::generateFresh() const {
    std::string source = mNames.freshFromGloballyUniqueText ? globallyUniqueText() : pf::Uuid::randomString();
    std::random_device random;
    // The remainder lies between 0 and 4294967294, so it fits in eight hexadecimal digits.
    std::uint32_t number = static_cast<std::uint32_t>(random()) % 4294967295u;
    std::string identifier = pf::md5Hex(source);
    char hex[16];
    // Padded to eight digits, so 255 gives "000000ff". With the 32 digits of an MD5 digest this
    // makes the 40 that isIdentifier asks for; without the padding a small number would give a
    // shorter text.
    std::snprintf(hex, sizeof(hex), "%08x", number);
    identifier += hex;
    return identifier;
}

std::shared_ptr<pf::MutableDictionary> SlotUDIDProvider::getDictFromPasteboard(pf::Pasteboard& pasteboard) const {
    pf::Id decoded;
    try {
        if (auto data = pasteboard.dataForPasteboardType(pasteboardType())) {
            decoded = pf::KeyedUnarchiver::unarchiveObject(data);
        }
    } catch (const std::exception&) {
        // An archive that can't be decoded is treated like an empty slot, so one bad slot doesn't
        // stop the vote over the others.
        decoded = nullptr;
    }
    if (auto dictionary = pf::as<pf::Dictionary>(decoded)) {
        return pf::as<pf::MutableDictionary>(dictionary->mutableCopy());
    }
    return pf::MutableDictionary::create();
}

void SlotUDIDProvider::setDictForPasteboard(const pf::Dictionary& dictionary, pf::Pasteboard& pasteboard) const {
    if (auto data = pf::KeyedArchiver::archivedData(dictionary.self())) {
        pasteboard.setDataForPasteboardType(data, pasteboardType());
    }
}

// Callers that don't want the status pass null. The error is filled on success too, so its code,
// not its presence, tells the outcome.
void SlotUDIDProvider::fillError(std::shared_ptr<pf::Error>* error, long code, const std::string& text) const {
    if (error == nullptr) {
        return;
    }
    auto userInfo = pf::MutableDictionary::dictionaryWithCapacity(1);
    userInfo->setObject(pf::String::create(text), "description");
    *error = pf::Error::create(pasteboardType(), code, userInfo);
}

// Codes 1 and 2 come from a call that computes. Later calls answered from the cache report code 0,
// even when the cached value is the 40 zeros of an opted-out app. The lock guards the cache and
// isn't held during compute.
std::string SlotUDIDProvider::valueWithError(std::shared_ptr<pf::Error>* error) {
    {
        std::lock_guard<std::mutex> guard(mCacheLock);
        if (!mCache.empty()) {
            fillError(error, 0, word(kInCacheText));
            return mCache;
        }
    }
    std::string value = compute(error);
    std::lock_guard<std::mutex> guard(mCacheLock);
    mCache = value;
    return value;
}

std::string SlotUDIDProvider::compute(std::shared_ptr<pf::Error>* error) {
    auto defaults = pf::UserDefaults::standard();
    const std::string identifierKey = key();
    const std::string appUIDKey = key("_appUID");
    const std::string createdKey = key("_createdTS");
    const std::string slotKey = key("_slot");
    const std::string optOutKey = key("_optOutTS");

    // The app UID: only something else ever sets the top-level key, so normally every computation has a new one.
    std::string appUID;
    if (auto stored = defaults->stringForKey(appUIDKey)) {
        appUID = stored->utf8();
    } else {
        appUID = pf::Uuid::randomString();
    }

    std::shared_ptr<pf::MutableDictionary> storedDictionary;
    std::string storedIdentifier;
    std::string ownSlot;
    pf::Id optOutDate;
    if (auto dictionary = defaults->dictionaryForKey(identifierKey)) {
        storedDictionary = pf::as<pf::MutableDictionary>(dictionary->mutableCopy());
        if (auto identifier = storedDictionary->stringForKey(identifierKey)) {
            storedIdentifier = identifier->utf8();
        }
        if (auto slot = storedDictionary->stringForKey(slotKey)) {
            ownSlot = slot->utf8();
        }
        optOutDate = storedDictionary->objectForKey(optOutKey);
    }
    bool optedOut = optOutDate != nullptr;

    // The vote over the slots. Slots that do not exist or hold no identifier are free.
    std::map<std::string, int> tally;
    std::vector<std::string> firstSeen;
    std::string availableSlot;
    // Each slot is read for three things: its vote, whether it is the first free one, and whether
    // it carries this app's UID.
    for (int n = 0; n < kSlotCount; ++n) {
        std::string name = slotName(n);
        auto pasteboard = pf::Pasteboard::pasteboardWithName(name, false);
        if (!pasteboard) {
            if (availableSlot.empty()) {
                availableSlot = name;
            }
            continue;
        }
        auto slot = getDictFromPasteboard(*pasteboard);
        auto identifier = slot->stringForKey(identifierKey);
        if (identifier && isIdentifier(identifier->utf8())) {
            if (tally[identifier->utf8()]++ == 0) {
                firstSeen.push_back(identifier->utf8());
            }
        } else if (availableSlot.empty()) {
            availableSlot = name;
        }
        auto slotAppUID = slot->stringForKey(appUIDKey);
        if (slotAppUID && slotAppUID->utf8() == appUID) {
            // A slot with this app's UID overrides the slot name remembered in the defaults. While
            // opted out, the date in that slot also replaces the stored one, and a slot without a
            // date ends the opted-out state for this computation.
            ownSlot = name;
            if (optedOut) {
                optOutDate = slot->objectForKey(optOutKey);
                optedOut = optOutDate != nullptr;
            }
        }
    }
    // The most voted identifier; of equal counts, the one met first.
    std::string mostVoted;
    int best = 0;
    // Walks the order of first sight, not the map, which is sorted by text. If slots 0 to 3 hold
    // B, A, A, B, both count 2; B is met first and the strict comparison keeps it.
    for (const std::string& identifier : firstSeen) {
        if (tally[identifier] > best) {
            best = tally[identifier];
            mostVoted = identifier;
        }
    }

    std::string value;
    bool discrepancy = false;
    if (!storedIdentifier.empty()) {
        value = storedIdentifier;
        // The stored identifier wins even against a majority; the difference changes the status
        // alone. With no votes there is nothing to differ from.
        discrepancy = !mostVoted.empty() && mostVoted != storedIdentifier;
    } else {
        value = !mostVoted.empty() ? mostVoted : generateFresh();
    }
    bool save = false;
    if (!storedDictionary) {
        storedDictionary = pf::MutableDictionary::dictionaryWithCapacity(4);
        storedDictionary->setObject(pf::String::create(value), identifierKey);
        storedDictionary->setObject(pf::String::create(appUID), appUIDKey);
        storedDictionary->setObject(now(), createdKey);
        save = true;
    }

    // An app that has a slot takes no second one. If its slot is number 3 and was emptied while 0
    // to 2 are taken, 3 is the first free slot and is written again; if 1 is free as well, the
    // names differ and nothing is written.
    if (!availableSlot.empty() && (ownSlot.empty() || ownSlot == availableSlot)) {
        if (auto pasteboard = pf::Pasteboard::pasteboardWithName(availableSlot, true)) {
            pasteboard->setPersistent(true);
            // Set before the dictionary is archived, so the copy in the slot names its own slot
            // too.
            storedDictionary->setObject(pf::String::create(availableSlot), slotKey);
            save = true;
            setDictForPasteboard(*storedDictionary, *pasteboard);
        }
    }
    if (save) {
        defaults->setObject(storedDictionary, identifierKey);
    }

    // Tested first, so opting out hides a discrepancy. The zeros replace the returned value after
    // the real identifier was stored, so opting in again brings that identifier back.
    if (optedOut) {
        fillError(error, 1, pf::stringWithFormat(word(kOptedOutFormat).c_str(), appUID, optOutDate));
        // 40 digits and the terminating zero.
        char zeros[41];
        std::snprintf(zeros, sizeof(zeros), "%040x", 0u);
        value = zeros;
    } else if (discrepancy) {
        fillError(error, 2, word(kDiscrepancyText));
    } else {
        fillError(error, 0, word(kRetrievedText));
    }
    return value;
}

void SlotUDIDProvider::setOptOut(bool optOut) {
    // Run for its side effect: a computation leaves a dictionary in the defaults, so on a first
    // run the date joins an identifier instead of standing alone.
    valueWithError(nullptr);
    auto defaults = pf::UserDefaults::standard();
    const std::string identifierKey = key();
    std::shared_ptr<pf::MutableDictionary> dictionary;
    if (auto stored = defaults->dictionaryForKey(identifierKey)) {
        dictionary = pf::as<pf::MutableDictionary>(stored->mutableCopy());
    } else {
        dictionary = pf::MutableDictionary::dictionaryWithCapacity(2);
    }
    if (optOut) {
        dictionary->setObject(now(), key("_optOutTS"));
    } else {
        dictionary->removeObjectForKey(key("_optOutTS"));
    }
    defaults->setObject(dictionary, identifierKey);
    // Emptied after the defaults are written. If it came first, a call in between could compute
    // from the old state and cache that.
    std::lock_guard<std::mutex> guard(mCacheLock);
    mCache.clear();
}
