#pragma once

#include "platform/foundation/Object.h"

#include <memory>
#include <string>
#include <vector>

class ZRUser;

// The recent contacts: users read from "Library/ZRRecentContacts.plist" (a list of user dictionaries) when the model
// is made, written back, at most 100, by saveData. Main thread.
class ZRRecentContactsModel : public pf::Object {
public:
    static constexpr const char* kFileName = "ZRRecentContacts.plist";
    static constexpr std::size_t kMaxContacts = 100;

    // The one model, made on first use.
    static std::shared_ptr<ZRRecentContactsModel> sharedModel();
    // A model read from the file: its dictionaries in order, other entries skipped; a missing or unreadable file gives
    // an empty list.
    static std::shared_ptr<ZRRecentContactsModel> init();

    // Writes the first 100 contacts atomically; an empty list writes nothing, so the file keeps what it held.
    void saveData();

    const std::vector<std::shared_ptr<ZRUser>>& recentContacts() const { return mRecentContacts; }
    void setRecentContacts(std::vector<std::shared_ptr<ZRUser>> contacts) { mRecentContacts = std::move(contacts); }

    static std::string filePath();
    const char* className() const override { return "ZRRecentContactsModel"; }

private:
    ZRRecentContactsModel() = default;
    std::vector<std::shared_ptr<ZRUser>> mRecentContacts;
};
