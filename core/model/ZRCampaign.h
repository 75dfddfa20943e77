/*
 * Holds the values of one campaign as a read-only record. Instances come from initWithDictionary,
 * which returns null for a null dictionary. Equality and hash both rest on the id, so records from
 * two replies count as the same campaign even when their texts differ.
 */
#pragma once

#include "core/model/ZRRecord.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}

// The current campaign banner of the get-campaign reply. Equal to a campaign with the same id.
class ZRCampaign : public ZRRecord {
public:
    static std::shared_ptr<ZRCampaign> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    bool isEqual(const pf::Object& other) const override;
    // Must use the same field as isEqual, since equal objects need equal hashes.
    std::size_t hash() const override { return mCampaignId; }

    std::uint32_t campaignId() const { return mCampaignId; }
    std::uint32_t type() const { return mType; }
    const std::optional<std::string>& bannerURL() const { return mBannerURL; }
    const std::optional<std::string>& mainURL() const { return mMainURL; }
    const std::optional<std::string>& content() const { return mContent; }
    const std::optional<std::string>& time() const { return mTime; }

    const char* className() const override { return "ZRCampaign"; }

private:
    ZRCampaign() = default;
    std::uint32_t mCampaignId = 0;
    std::uint32_t mType = 0;
    // The optional texts keep a missing value apart from an empty one.
    std::optional<std::string> mBannerURL;
    std::optional<std::string> mMainURL;
    std::optional<std::string> mContent;
    std::optional<std::string> mTime;
};
