/*
 * Turns the sign-in dictionary of another platform into a login request. setAuthorizationInfo
 * copies and normalizes the values into fields, and packetBody later writes them out in a fixed
 * order; the client id is not in that dictionary and has to be set separately.
 */
#include "core/packets/ZRPacketThirdPartyLoginSend.h"
#include "core/packets/ZRCommand.h"

#include "core/packets/ZRPacketBodyList.h"
#include "core/packets/ZRPacketValues.h"
#include "core/packets/ZRSignInDeviceKeys.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/TimeZone.h"

#include <tuple>

ZRPacketThirdPartyLoginSend::ZRPacketThirdPartyLoginSend()
    : ZRPacketSendBase(ZRCommand::ThirdPartyLogin, kResponsible | kKey) {}

std::shared_ptr<ZRPacketThirdPartyLoginSend> ZRPacketThirdPartyLoginSend::create() {
    return std::shared_ptr<ZRPacketThirdPartyLoginSend>(new ZRPacketThirdPartyLoginSend());
}

std::uint32_t ZRPacketThirdPartyLoginSend::ageFromBirthday(long long birthdaySince1970) {
    // A null dictionary arrives here as 0 and so gives 20 as well.
    if (birthdaySince1970 <= 0) return 20;
    const auto zone = pf::TimeZone::defaultTimeZone();
    // The calendar counts seconds from the reference date, not from 1970, so the birthday is
    // shifted to that base first.
    const double birth = static_cast<double>(birthdaySince1970) - pf::kTimeIntervalBetween1970AndReferenceDate;
    const pf::DateComponents b = pf::Calendar::components(birth, *zone);
    const pf::DateComponents n = pf::Calendar::components(pf::Clock::currentTime(), *zone);
    int years = n.year - b.year;
    // Takes a year off while this year's birthday is still ahead. Born 15 June 2000 and asked on
    // 10 March 2024: 24 years, but (3, 10) sorts before (6, 15), so the result is 23.
    if (std::tie(n.month, n.day, n.hour, n.minute, n.second) < std::tie(b.month, b.day, b.hour, b.minute, b.second))
        --years;
    // A birthday in the future gives a negative count, which would wrap to a huge unsigned value
    // without this clamp.
    return years < 0 ? 0u : static_cast<std::uint32_t>(years);
}

void ZRPacketThirdPartyLoginSend::setAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    mUserType = ZRPacketValues::stringForKey(info, "userType");
    mThirdPartyId = ZRPacketValues::stringForKey(info, "media_uid");
    std::string name;
    if (auto given = ZRPacketValues::stringForKey(info, "username")) {
        for (char c : *given) {
            if (c == ':')
                name.push_back('|');
            else if (c != ' ')
                name.push_back(c);
        }
    }
    // Set even when no name was given, so an absent name does not end the body list at "petName".
    // As an example, "a: b c" becomes "a|bc".
    mNickName = name;
    mAvatarURL = ZRPacketValues::stringForKey(info, "headurl");
    mAge = ageFromBirthday(info ? info->longLongForKey("birthday") : 0);
    mGender = static_cast<std::uint8_t>(info ? info->intForKey("sex") : 0);
}

std::shared_ptr<pf::Dictionary> ZRPacketThirdPartyLoginSend::packetBody() const {
    ZRPacketBodyList list;
    list.add("userName", mThirdPartyId)
        .add("userType", mUserType)
        .add("petName", mNickName)
        .add("pic", mAvatarURL)
        .add("sex", mGender)
        .add("age", mAge)
        .add("deviceId", mClientId)
        .add("agreeId", 3);
    // Written straight into the dictionary, so the device keys are added even when an absent value
    // ended the list early.
    ZRSignInDeviceKeys::appendTo(*list.body());
    return list.body();
}
