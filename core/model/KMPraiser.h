/*
 * Declares a small entry of user id and avatar address, created through two factories because the
 * constructor is private. Identity rests on the id, while the avatar is only carried along.
 */
#pragma once

#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}
class ZRUser;

// One user in a video's praise list. Equal to another praiser with the same user id.
class KMPraiser : public pf::Object {
public:
    static std::shared_ptr<KMPraiser> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    static std::shared_ptr<KMPraiser> initWithUser(const std::shared_ptr<ZRUser>& user);

    bool isEqual(const pf::Object& other) const override;
    // Must stay in step with isEqual: equal praisers have to give equal hashes.
    std::size_t hash() const override { return mUserId; }
    std::optional<std::string> avatarURLForSize(double points) const;

    std::uint32_t userId() const { return mUserId; }
    // Changes equality and hash too, so do not call it while the praiser sits in a hashed
    // collection.
    void setUserId(std::uint32_t v) { mUserId = v; }
    const std::optional<std::string>& avatarURL() const { return mAvatarURL; }
    void setAvatarURL(std::optional<std::string> v) { mAvatarURL = std::move(v); }

    const char* className() const override { return "KMPraiser"; }

private:
    KMPraiser() = default;
    std::uint32_t mUserId = 0;
    std::optional<std::string> mAvatarURL;
};
