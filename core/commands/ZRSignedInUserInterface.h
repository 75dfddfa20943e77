#pragma once

#include <cstdint>
#include <memory>

namespace pf {
class Dictionary;
}

// What the replies and the device token model need of the signed-in user record. Called on the main thread only.
class ZRSignedInUserInterface {
public:
    virtual ~ZRSignedInUserInterface() = default;

    // Whether the user is signed in on the server now.
    virtual bool isAuthorized() const = 0;
    virtual void setFollowCount(std::int64_t count) = 0;
    virtual void setFansCount(std::int64_t count) = 0;
    // Takes the values of a user dictionary of the server.
    virtual void updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) = 0;
    virtual void increaseNoticeCountBy(std::uint32_t count) = 0;
};
