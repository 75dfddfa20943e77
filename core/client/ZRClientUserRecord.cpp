/*
 * Gathers user values from successive dictionaries into one mutable dictionary and reads the id
 * back from it on demand, so a later dictionary with a new "userId" changes the answer at once.
 */
#include "core/client/ZRClientUserRecord.h"

#include "platform/foundation/MutableDictionary.h"

std::shared_ptr<ZRClientUserRecord> ZRClientUserRecord::create(const std::shared_ptr<pf::Dictionary>& dict) {
    auto user = std::make_shared<ZRClientUserRecord>();
    user->updateValuesFromDictionary(dict);
    return user;
}

ZRClientUserRecord::ZRClientUserRecord() : mValues(pf::MutableDictionary::create()) {}

std::uint32_t ZRClientUserRecord::userId() const {
    return static_cast<std::uint32_t>(pf::integerValue(mValues->objectForKey("userId")));
}

void ZRClientUserRecord::updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (dict) mValues->addEntriesFromDictionary(*dict);
}

std::shared_ptr<pf::Dictionary> ZRClientUserRecord::infoDictionary() const {
    // Answers a copy, so later updates do not alter a dictionary already handed out.
    return std::static_pointer_cast<pf::Dictionary>(mValues->copy());
}
