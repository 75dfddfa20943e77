/*
 * Translates between C++ values and entries of the standard user defaults. The manager object
 * holds no settings itself: each accessor fetches the defaults anew and works on one key, text
 * going through setString() and string(), so what one call stores the next can read. The
 * process-wide state, the one instance and the push registrar, sits in a struct guarded by the
 * class lock. authorizationUserInfo() is the one reader that combines several settings. Among the
 * writers only cleanup() ends with commit(), so after other setters the caller has to call
 * commit() to force the write.
 */
#include "core/settings/ZRUserDefaultsManager.h"

#include "core/settings/ZRPropertyListValues.h"
#include "core/settings/ZRRemoteNotificationRegistrarInterface.h"
#include "platform/base/Lock.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// State shared by the static methods. Both pointers start null, and both are read and written
// under the class lock.
struct Shared {
    std::shared_ptr<ZRUserDefaultsManager> instance;
    std::shared_ptr<ZRRemoteNotificationRegistrarInterface> registrar;
};

// Never destroyed: the manager lives for the whole program.
Shared& shared() {
    // A function-local static is built on the first call, so this works even when called during
    // another file's static initialisation, and its construction is thread-safe.
    static Shared* s = new Shared;
    return *s;
}

using ClassLock = pf::ClassLock<ZRUserDefaultsManager>;

} // namespace

// Checks and fills the shared slot under one lock, so two threads cannot both create a manager.
// The constructor is private, which is why the object is made with new here and not through
// std::make_shared.
std::shared_ptr<ZRUserDefaultsManager> ZRUserDefaultsManager::alloc() {
    pf::LockGuard guard(ClassLock::mutex());
    if (shared().instance) return nullptr;
    shared().instance = std::shared_ptr<ZRUserDefaultsManager>(new ZRUserDefaultsManager());
    return shared().instance;
}

// Calls alloc() while already holding the class lock, and alloc() takes it again on the same
// thread. The class mutex therefore has to be recursive; with a plain one the first call would
// block itself. The result of alloc() can be ignored because it also fills the shared slot.
std::shared_ptr<ZRUserDefaultsManager> ZRUserDefaultsManager::sharedInstance() {
    pf::LockGuard guard(ClassLock::mutex());
    if (!shared().instance) alloc();
    return shared().instance;
}

ZRUserDefaultsManager::~ZRUserDefaultsManager() = default;

// Replaces the former registrar, or clears it when given null. The former one is released under
// the lock, so if this was its last owner its destructor runs while the lock is held.
void ZRUserDefaultsManager::setRemoteNotificationRegistrar(
    std::shared_ptr<ZRRemoteNotificationRegistrarInterface> registrar) {
    pf::LockGuard guard(ClassLock::mutex());
    shared().registrar = std::move(registrar);
}

std::shared_ptr<pf::UserDefaults> ZRUserDefaultsManager::defaults() {
    return pf::UserDefaults::standard();
}

// Having no value and having an empty text are different here: std::nullopt removes the key, while
// "" is stored like other text.
void ZRUserDefaultsManager::setString(const std::optional<std::string>& value, const char* key) {
    if (value)
        defaults()->setString(*value, key);
    else
        defaults()->removeObjectForKey(key);
}

std::optional<std::string> ZRUserDefaultsManager::string(const char* key) const {
    if (auto text = defaults()->stringForKey(key)) return text->utf8();
    return std::nullopt;
}

bool ZRUserDefaultsManager::commit() {
    return defaults()->synchronize();
}

// Passes empty texts rather than std::nullopt, so the three text keys stay in the defaults instead
// of being removed. The single commit() comes last so that it covers all the changes above it.
void ZRUserDefaultsManager::cleanup() {
    setMyAccount(std::string());
    setMyPassword(std::string());
    setThirdPartyUserType(std::string());
    setThirdPartyAccountInfo(pf::Dictionary::create());
    setVUzudBindData(nullptr);
    commit();
}

std::shared_ptr<pf::Dictionary> ZRUserDefaultsManager::getMyUserInfo() const {
    return defaults()->dictionaryForKey(kMyUserInfoKey);
}

// A property list cannot hold null objects, so they are taken out before the dictionary is stored.
void ZRUserDefaultsManager::setMyUserInfo(const std::shared_ptr<pf::Dictionary>& info) {
    defaults()->setObject(ZRPropertyListValues::withoutNulls(info), kMyUserInfoKey);
}

void ZRUserDefaultsManager::setMyAccount(const std::optional<std::string>& account) {
    setString(account, kMyAccountKey);
}
std::optional<std::string> ZRUserDefaultsManager::myAccount() const {
    return string(kMyAccountKey);
}

void ZRUserDefaultsManager::setMyPassword(const std::optional<std::string>& password) {
    setString(password, kMyPasswordKey);
}
std::optional<std::string> ZRUserDefaultsManager::myPassword() const {
    return string(kMyPasswordKey);
}

void ZRUserDefaultsManager::setThirdPartyUserType(const std::optional<std::string>& userType) {
    setString(userType, kThirdPartyUserTypeKey);
}
std::optional<std::string> ZRUserDefaultsManager::thirdPartyUserType() const {
    return string(kThirdPartyUserTypeKey);
}

// Built in this order, later entries replacing earlier ones of the same key:
// 1. "KMAccount", "KMPassword" and "userType" from the stored account, password and other-platform user type (a
//    missing value leaves its key out);
// 2. the other-platform account information: the entries of its inner dictionary under "userInfo" when it has one,
//    else its own entries;
// 3. the entries of the stored user information.
std::shared_ptr<pf::MutableDictionary> ZRUserDefaultsManager::authorizationUserInfo() const {
    auto info = pf::MutableDictionary::create();
    // These three tests ask whether a value is present, not whether it has characters, so an empty
    // account text is still entered under "KMAccount".
    if (auto account = myAccount()) info->setObject(pf::String::create(*account), "KMAccount");
    if (auto password = myPassword()) info->setObject(pf::String::create(*password), "KMPassword");
    if (auto userType = thirdPartyUserType()) info->setObject(pf::String::create(*userType), "userType");
    if (auto accountInfo = thirdPartyAccountInfo()) {
        // With an inner dictionary the outer entries are left out. For example,
        // {"token":"t","userInfo":{"userType":"3"}} adds just "userType", and its "3" replaces the
        // value entered above; without "userInfo", "token" itself would be added.
        if (auto inner = accountInfo->dictionaryForKey("userInfo"))
            info->addEntriesFromDictionary(*inner);
        else
            info->addEntriesFromDictionary(*accountInfo);
    }
    if (auto userInfo = getMyUserInfo()) info->addEntriesFromDictionary(*userInfo);
    return info;
}

void ZRUserDefaultsManager::setThirdPartyAccountInfo(const std::shared_ptr<pf::Dictionary>& info) {
    pf::Id stored = info ? ZRPropertyListValues::withoutNulls(info) : pf::Dictionary::create();
    defaults()->setObject(stored, kThirdPartyAccountInfoKey);
}

std::shared_ptr<pf::Dictionary> ZRUserDefaultsManager::thirdPartyAccountInfo() const {
    return defaults()->dictionaryForKey(kThirdPartyAccountInfoKey);
}

void ZRUserDefaultsManager::setVUzudBindData(const pf::Id& data) {
    defaults()->setObject(data, kVUzudBindDataKey);
}
pf::Id ZRUserDefaultsManager::VUzudBindData() const {
    return defaults()->objectForKey(kVUzudBindDataKey);
}

// Copies the registrar under the lock and calls it after the lock is released. The copy keeps it
// alive if another thread replaces it meanwhile, and the call into outside code does not hold up
// other users of the class lock. The switch is stored even when no registrar is set.
void ZRUserDefaultsManager::setAPNSEnabled(bool enabled) {
    std::shared_ptr<ZRRemoteNotificationRegistrarInterface> registrar;
    {
        pf::LockGuard guard(ClassLock::mutex());
        registrar = shared().registrar;
    }
    using R = ZRRemoteNotificationRegistrarInterface;
    // Enabled gives the mask 1 | 2 | 4 = 7; disabled passes 0, which asks for no types.
    if (registrar)
        registrar->registerForRemoteNotificationTypes(enabled ? (R::kTypeBadge | R::kTypeSound | R::kTypeAlert)
                                                              : R::kTypeNone);
    defaults()->setBool(!enabled, kAPNSDisabledKey);
}
// The defaults hold the opposite of the switch: setAPNSEnabled(true) stores false under the
// "disabled" key, and reading that false gives true here. The voice and vibration switches work
// the same way, so code that reads these keys directly must invert them too.
bool ZRUserDefaultsManager::isAPNSEnabled() const {
    return !defaults()->boolForKey(kAPNSDisabledKey);
}

void ZRUserDefaultsManager::setVoiceEnabled(bool enabled) {
    defaults()->setBool(!enabled, kVoiceDisabledKey);
}
bool ZRUserDefaultsManager::isVoiceEnabled() const {
    return !defaults()->boolForKey(kVoiceDisabledKey);
}

void ZRUserDefaultsManager::setVibrateEnabled(bool enabled) {
    defaults()->setBool(!enabled, kVibrateDisabledKey);
}
bool ZRUserDefaultsManager::isVibrateEnabled() const {
    return !defaults()->boolForKey(kVibrateDisabledKey);
}

void ZRUserDefaultsManager::setLatitude(const pf::Id& latitude) {
    defaults()->setObject(latitude, kLatitudeKey);
}
void ZRUserDefaultsManager::setLongitude(const pf::Id& longitude) {
    defaults()->setObject(longitude, kLongitudeKey);
}
pf::Id ZRUserDefaultsManager::latitude() const {
    return defaults()->objectForKey(kLatitudeKey);
}
pf::Id ZRUserDefaultsManager::longitude() const {
    return defaults()->objectForKey(kLongitudeKey);
}

void ZRUserDefaultsManager::setGetMsgLastTime(const pf::Id& time) {
    defaults()->setObject(time, kGetMsgLastTimeKey);
}
pf::Id ZRUserDefaultsManager::getMsgLastTime() const {
    return defaults()->objectForKey(kGetMsgLastTimeKey);
}

void ZRUserDefaultsManager::setGenderType(unsigned genderType) {
    defaults()->setObject(pf::Number::numberWithUnsignedInt(genderType), kGenderTypeKey);
}
// Written as an unsigned number object but read through the integer accessor, hence the cast back
// to unsigned.
unsigned ZRUserDefaultsManager::genderType() const {
    return static_cast<unsigned>(defaults()->integerForKey(kGenderTypeKey));
}

void ZRUserDefaultsManager::setNearbyActivitiesSortType(long sortType) {
    defaults()->setInteger(sortType, kNearbyActivitiesSortTypeKey);
}
long ZRUserDefaultsManager::nearbyActivitiesSortType() const {
    return static_cast<long>(defaults()->integerForKey(kNearbyActivitiesSortTypeKey));
}

void ZRUserDefaultsManager::setChatDlgSimpleType(bool simple) {
    defaults()->setBool(simple, kChatDlgSimpleTypeKey);
}
bool ZRUserDefaultsManager::chatDlgSimpleType() const {
    return defaults()->boolForKey(kChatDlgSimpleTypeKey);
}
