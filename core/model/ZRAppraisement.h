/*
 * Holds one person's entry in a praise or bad-review list. Both kinds share the same id and count
 * fields, and a flag tells them apart. The factory fills the entry once; afterwards only the
 * relation can be changed from outside.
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

// An entry of a praise ("praiseId", "praiseNum") or bad-review ("badReviewId", "badReviewNum", negative) statistics
// list.
class ZRAppraisement : public ZRRecord {
public:
    static std::shared_ptr<ZRAppraisement> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    std::optional<std::string> avatarURLForSize(double points) const;

    std::uint32_t userId() const { return mUserId; }
    // Comes from a different key for each kind, so read it together with isNegative().
    std::uint32_t appraisementId() const { return mAppraisementId; }
    std::uint32_t appraisementCount() const { return mAppraisementCount; }
    std::uint32_t relation() const { return mRelation; }
    // Changes this entry only and sends no notice; the caller has to refresh what is on show.
    void setRelation(std::uint32_t v) { mRelation = v; }
    bool isNegative() const { return mNegative; }
    const std::optional<std::string>& nickName() const { return mNickName; }
    const std::optional<std::string>& avatarURL() const { return mAvatarURL; }
    // Kept as text and not parsed into a date.
    const std::optional<std::string>& updateTime() const { return mUpdateTime; }

    const char* className() const override { return "ZRAppraisement"; }

private:
    ZRAppraisement() = default;
    std::uint32_t mUserId = 0;
    std::uint32_t mAppraisementId = 0;
    std::uint32_t mAppraisementCount = 0;
    std::uint32_t mRelation = 0;
    // Stays false for praise; the factory sets it when the praise key is absent.
    bool mNegative = false;
    std::optional<std::string> mNickName;
    std::optional<std::string> mAvatarURL;
    std::optional<std::string> mUpdateTime;
};
