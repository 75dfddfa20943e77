/*
 * Stores rights as small numbers, the public ones in a field and the accounts' in a dictionary
 * keyed by getAccountId. A change reads the old number through rightsOf, switches one right with
 * setRead or setWrite and stores the result. The list is split on the way in and joined again by
 * toJSONObject.
 */
#include "sdk/cloud/data/NimbraACL.h"

#include "platform/foundation/Literals.h"
#include "sdk/cloud/data/NimbraAccount.h"

NimbraACL::NimbraACL() : mRole(pf::MutableDictionary::create()) {}

NimbraACL::NimbraACL(const pf::Dictionary& dictionary) : mRole(pf::MutableDictionary::create()) {
    for (const auto& [key, value] : dictionary.keyObjectPairs()) {
        if (pf::stringValue(key) == kPublicKey) {
            mPublicAccess = pf::intValue(value);
        } else {
            mRole->setObject(value, key);
        }
    }
}

std::optional<std::string> NimbraACL::getAccountId(const NimbraAccount& account) {
    if (account.accounType() == NimbraAccount::kUserType) {
        return "user:" + account.accountId().value_or("(null)");
    }
    if (account.accounType() == NimbraAccount::kRoleType) {
        return "role:" + account.accountName().value_or("(null)");
    }
    // An account of another type has no key: changes to it are ignored and its rights read as 0.
    return std::nullopt;
}

int NimbraACL::rightsOf(const NimbraAccount& account) const {
    auto key = getAccountId(account);
    return key ? mRole->intForKey(*key) : 0;
}

void NimbraACL::setAccountReadable(const std::shared_ptr<NimbraAccount>& account, bool canRead) {
    if (auto key = account ? getAccountId(*account) : std::nullopt) {
        // Withdrawing the last right stores 0 and keeps the entry, so toJSONObject still sends it.
        mRole->setObject(pf::num(setRead(canRead, rightsOf(*account))), *key);
    }
}

void NimbraACL::setAccountWritable(const std::shared_ptr<NimbraAccount>& account, bool canWrite) {
    if (auto key = account ? getAccountId(*account) : std::nullopt) {
        mRole->setObject(pf::num(setWrite(canWrite, rightsOf(*account))), *key);
    }
}

bool NimbraACL::isAccountReadable(const std::shared_ptr<NimbraAccount>& account) const {
    return account && checkReadable(rightsOf(*account));
}

bool NimbraACL::isAccountWritable(const std::shared_ptr<NimbraAccount>& account) const {
    return account && checkWritable(rightsOf(*account));
}

int NimbraACL::setRead(bool read, int oldValue) {
    if (read) {
        // Only the read bit changes: 1 (write) becomes 3 (both), and 3 goes back to 1 below.
        // Values outside 0 to 3 pass through unchanged.
        return oldValue == 0 ? 2 : oldValue == 1 ? 3 : oldValue;
    }
    return oldValue == 2 ? 0 : oldValue == 3 ? 1 : oldValue;
}

int NimbraACL::setWrite(bool write, int oldValue) {
    if (write) {
        return oldValue == 0 ? 1 : oldValue == 2 ? 3 : oldValue;
    }
    return oldValue == 1 ? 0 : oldValue == 3 ? 2 : oldValue;
}

std::shared_ptr<pf::MutableDictionary> NimbraACL::toJSONObject() const {
    // Works on a copy, so the public entry never gets into mRole.
    auto object = pf::as<pf::MutableDictionary>(mRole->mutableCopy());
    if (mPublicAccess != 0) {
        object->setObject(pf::num(mPublicAccess), kPublicKey);
    }
    return object;
}
