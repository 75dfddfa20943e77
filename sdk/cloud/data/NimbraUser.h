#pragma once

#include "sdk/cloud/data/NimbraAccount.h"

// A logged-in user of a social platform: the platform key, its access token and the token's expiry.
class NimbraUser : public NimbraAccount {
public:
    const std::optional<std::string>& platform() const { return mPlatform; }
    void setPlatform(std::optional<std::string> value) { mPlatform = std::move(value); }
    const std::optional<std::string>& accessToken() const { return mAccessToken; }
    void setAccessToken(std::optional<std::string> value) { mAccessToken = std::move(value); }
    // Seconds since the reference date; nothing when unknown.
    const std::optional<double>& experidDate() const { return mExperidDate; }
    void setExperidDate(std::optional<double> value) { mExperidDate = value; }

private:
    std::optional<std::string> mPlatform;
    std::optional<std::string> mAccessToken;
    std::optional<double> mExperidDate;
};
