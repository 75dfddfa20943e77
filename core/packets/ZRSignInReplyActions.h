#pragma once

#include <memory>

namespace pf {
class Array;
class Dictionary;
} // namespace pf

// The changes sign-in replies make on the main thread while the network thread waits.
namespace ZRSignInReplyActions {

void setAuthorizedWithUserInfo(const std::shared_ptr<pf::Dictionary>& userInfo);
void setExternalMusicListInfo(const std::shared_ptr<pf::Array>& musicList);

} // namespace ZRSignInReplyActions
