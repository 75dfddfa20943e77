/*
 * Answers each question from the shared user detail at the moment it is asked, so a later change
 * to that detail shows through. Without a detail the answers are all empty or null.
 */
#include "app/signin/ZRNimbraUserDetailAdapter.h"

#include "platform/foundation/String.h"
#include "sdk/cloud/data/NimbraUser.h"

namespace {

// Keeps unset apart from empty: no text gives null, an empty text gives a string object.
pf::Id idOf(const std::optional<std::string>& text) {
    return text ? pf::String::create(*text) : nullptr;
}

} // namespace

ZRNimbraUserDetailAdapter::ZRNimbraUserDetailAdapter(std::shared_ptr<NimbraUserDetail> detail)
    : mDetail(std::move(detail)) {}

std::optional<std::string> ZRNimbraUserDetailAdapter::headUrl() const {
    return mDetail ? mDetail->headUrl : std::nullopt;
}

std::optional<std::string> ZRNimbraUserDetailAdapter::mediaUid() const {
    return mDetail ? mDetail->mediaUid() : std::nullopt;
}

pf::Id ZRNimbraUserDetailAdapter::sex() const {
    return mDetail ? idOf(mDetail->sex) : nullptr;
}

std::optional<std::string> ZRNimbraUserDetailAdapter::accountName() const {
    return mDetail ? mDetail->accountName() : std::nullopt;
}

pf::Id ZRNimbraUserDetailAdapter::birthday() const {
    return mDetail ? idOf(mDetail->birthday) : nullptr;
}
