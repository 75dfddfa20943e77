#pragma once

#include "platform/foundation/Object.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
class MutableDictionary;
class UserDefaults;
} // namespace pf
class ZRRemoteNotificationRegistrarInterface;

// The app's own settings in the standard user defaults: the stored account and password, the data of a sign-in
// through another platform, the push-binding data, the sound, vibration and push switches, and a few filters.
// Setters change the settings in memory; commit() writes them to disk. A process-wide singleton; apart from its
// creation, used on the main thread.
class ZRUserDefaultsManager : public pf::Object {
public:
    static constexpr const char* kMyUserInfoKey = "kMyUserInfo";
    static constexpr const char* kMyAccountKey = "kMyAccont";
    static constexpr const char* kMyPasswordKey = "kMyPassword";
    static constexpr const char* kThirdPartyUserTypeKey = "kThirdPartyUserType";
    static constexpr const char* kThirdPartyAccountInfoKey = "kThirdPartyAccountInfo";
    static constexpr const char* kVUzudBindDataKey = "kVUzudBindData";
    static constexpr const char* kAPNSDisabledKey = "kAPNSDisabled";
    static constexpr const char* kVoiceDisabledKey = "kVoiceDisabled";
    static constexpr const char* kVibrateDisabledKey = "kVibrateDisabled";
    static constexpr const char* kLatitudeKey = "kLatitudeaa";
    static constexpr const char* kLongitudeKey = "kLongitudeaa";
    static constexpr const char* kGetMsgLastTimeKey = "kGetMsgLastTime";
    static constexpr const char* kGenderTypeKey = "kGenderType";
    static constexpr const char* kNearbyActivitiesSortTypeKey = "kNearbyActivitiesSortType";
    static constexpr const char* kChatDlgSimpleTypeKey = "kChatDlgSimpleType";

    // The one manager, made on first use under the class lock.
    static std::shared_ptr<ZRUserDefaultsManager> sharedInstance();
    // The manager when none exists yet (it becomes the shared one); null once it exists.
    static std::shared_ptr<ZRUserDefaultsManager> alloc();

    // Where setAPNSEnabled() registers the app for remote notifications; nothing is registered while unset.
    static void setRemoteNotificationRegistrar(std::shared_ptr<ZRRemoteNotificationRegistrarInterface> registrar);

    // Writes the settings to disk; false when the write failed.
    bool commit();
    // At sign-out: the account, the password and the other-platform user type become empty texts, the other-platform
    // account information an empty dictionary, the push-binding data goes; then commit().
    void cleanup();

    std::shared_ptr<pf::Dictionary> getMyUserInfo() const;
    void setMyUserInfo(const std::shared_ptr<pf::Dictionary>& info);
    void setMyAccount(const std::optional<std::string>& account);
    std::optional<std::string> myAccount() const;
    // The MD5 text of the password, stored unchanged.
    void setMyPassword(const std::optional<std::string>& password);
    std::optional<std::string> myPassword() const;
    void setThirdPartyUserType(const std::optional<std::string>& userType);
    std::optional<std::string> thirdPartyUserType() const;
    // The sign-in dictionary that the stored settings describe (see the .cpp for the order).
    std::shared_ptr<pf::MutableDictionary> authorizationUserInfo() const;
    // Stores a copy without null entries; null stores an empty dictionary.
    void setThirdPartyAccountInfo(const std::shared_ptr<pf::Dictionary>& info);
    std::shared_ptr<pf::Dictionary> thirdPartyAccountInfo() const;
    // Any property-list value; null removes it.
    void setVUzudBindData(const pf::Id& data);
    pf::Id VUzudBindData() const;
    // Registers for remote notifications (badge, sound and alert, or none), then stores the switch.
    void setAPNSEnabled(bool enabled);
    bool isAPNSEnabled() const;
    void setVoiceEnabled(bool enabled);
    bool isVoiceEnabled() const;
    void setVibrateEnabled(bool enabled);
    bool isVibrateEnabled() const;
    void setLatitude(const pf::Id& latitude);
    void setLongitude(const pf::Id& longitude);
    pf::Id latitude() const;
    pf::Id longitude() const;
    void setGetMsgLastTime(const pf::Id& time);
    pf::Id getMsgLastTime() const;
    void setGenderType(unsigned genderType);
    unsigned genderType() const;
    void setNearbyActivitiesSortType(long sortType);
    long nearbyActivitiesSortType() const;
    void setChatDlgSimpleType(bool simple);
    bool chatDlgSimpleType() const;

    const char* className() const override { return "ZRUserDefaultsManager"; }

    ~ZRUserDefaultsManager() override;

private:
    ZRUserDefaultsManager() = default;
    // The standard user defaults (not owned: the platform keeps them).
    static std::shared_ptr<pf::UserDefaults> defaults();
    void setString(const std::optional<std::string>& value, const char* key);
    std::optional<std::string> string(const char* key) const;
};
