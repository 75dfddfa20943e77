#pragma once

#include "core/client/ZRClientUserInterface.h"

#include <memory>

namespace pf {
class MutableDictionary;
}

// The signed-in user as a plain record: the values of the dictionaries it was given, merged key by key, and the
// authorized flag. It stands in for the full user record, which decodes the keys into typed fields and keeps the
// user's storage; that record registers itself with ZRCoreServices::setUserFactory.
class ZRClientUserRecord : public ZRClientUserInterface {
public:
    static std::shared_ptr<ZRClientUserRecord> create(const std::shared_ptr<pf::Dictionary>& dict);
    ZRClientUserRecord();

    std::uint32_t userId() const override;
    void updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::shared_ptr<pf::Dictionary> infoDictionary() const override;
    void setAuthorized() override { mAuthorized = true; }
    void setUnauthorized() override { mAuthorized = false; }
    bool isAuthorized() const override { return mAuthorized; }

private:
    std::shared_ptr<pf::MutableDictionary> mValues;
    bool mAuthorized = false;
};
