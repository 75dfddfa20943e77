#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace pf {
class Dictionary;
class Error;
class MutableDictionary;
class Pasteboard;
} // namespace pf

// What sets one copy of the device identifier apart from another.
struct SlotUDIDNames {
    // The storage word N: user-defaults key, key stem of the stored dictionary, and (after "org.") the pasteboard
    // data type, the error domain and the stem of the slot names.
    const char* storageWord;
    // New identifiers come from the process's globally unique text instead of a random UUID.
    bool freshFromGloballyUniqueText;
};

// A stable device identifier, 40 lower-case hexadecimal characters, shared with other apps through 100 named
// persistent pasteboards (the slots). The app's user defaults hold the reliable copy; when they have none, the
// identifier held by most slots wins, and failing that a new one is made. The app writes its dictionary into the
// first free slot on its first run (or when its remembered slot is that free slot again). While opted out it
// hands out 40 zeros.
//
// One provider per copy and process holds that copy's cache (see SlotUDID.h); a new provider behaves as a new
// process.
class SlotUDIDProvider {
public:
    static constexpr int kSlotCount = 100;

    explicit SlotUDIDProvider(const SlotUDIDNames& names);

    // The identifier (40 zeros while opted out). The error, when asked for, carries the status: code 0 (from the
    // cache or computed), 1 (opted out) or 2 (the stored identifier differs from the one most slots hold).
    std::string valueWithError(std::shared_ptr<pf::Error>* error);
    void setOptOut(bool optOut);

    // The slot's stored dictionary, or an empty one when the slot holds none that decodes.
    std::shared_ptr<pf::MutableDictionary> getDictFromPasteboard(pf::Pasteboard& pasteboard) const;
    // Replaces the slot's contents with the dictionary's archive.
    void setDictForPasteboard(const pf::Dictionary& dictionary, pf::Pasteboard& pasteboard) const;
    std::string generateFresh() const;

    // Names derived from the storage word.
    std::string key(const char* suffix = "") const;
    std::string pasteboardType() const;
    std::string slotName(int slot) const;

    // True for a text of the identifier's form.
    static bool isIdentifier(const std::string& text);

private:
    std::string compute(std::shared_ptr<pf::Error>* error);
    void fillError(std::shared_ptr<pf::Error>* error, long code, const std::string& text) const;
    std::string word(const char* text) const;

    const SlotUDIDNames& mNames;
    std::mutex mCacheLock;
    std::string mCache;
};

// The class operations of one copy; Copy::names gives its names.
template <class Copy> class SlotUDIDOf {
public:
    static std::string value() { return provider().valueWithError(nullptr); }
    static std::string valueWithError(std::shared_ptr<pf::Error>* error) { return provider().valueWithError(error); }
    static void setOptOut(bool optOut) { provider().setOptOut(optOut); }
    static std::shared_ptr<pf::MutableDictionary> _getDictFromPasteboard(pf::Pasteboard& pasteboard) {
        return provider().getDictFromPasteboard(pasteboard);
    }
    static void _setDictForPasteboard(const pf::Dictionary& dictionary, pf::Pasteboard& pasteboard) {
        provider().setDictForPasteboard(dictionary, pasteboard);
    }

    static SlotUDIDProvider& provider() {
        static SlotUDIDProvider instance(Copy::names);
        return instance;
    }
};
