#pragma once

#include <cstdint>
#include <memory>

namespace pf {
class Dictionary;
}

// The signed-in user as the client hub uses it. Called on the main thread.
class ZRClientUserInterface {
public:
    virtual ~ZRClientUserInterface() = default;

    // 0 while the user's id is not known.
    virtual std::uint32_t userId() const = 0;
    // Takes the values of a user dictionary (the server's record or the stored sign-in).
    virtual void updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& dict) = 0;
    // The user's record, as the stored sign-in keeps it.
    virtual std::shared_ptr<pf::Dictionary> infoDictionary() const = 0;

    virtual void setAuthorized() = 0;
    virtual void setUnauthorized() = 0;
    virtual bool isAuthorized() const = 0;
};
