/*
 * Captures the current call stack together with an exception's name, reason, user info and signal,
 * so the stack can still be read after it has unwound.
 */
#include "sdk/analytics/telvan/TVANException.h"

#include <execinfo.h>

#include "platform/foundation/Dictionary.h"

namespace {
constexpr int kMaxFrames = 128;
}

std::shared_ptr<TVANException> TVANException::create(std::string name, std::string reason,
                                                     std::shared_ptr<pf::Dictionary> userInfo, int signal) {
    void* frames[kMaxFrames];
    // backtrace answers how many entries it filled, at most 128; a deeper stack keeps its
    // innermost frames. Only that many are copied from the array.
    const int count = ::backtrace(frames, kMaxFrames);
    return std::make_shared<TVANException>(std::move(name), std::move(reason), std::move(userInfo), signal,
                                           std::vector<void*>(frames, frames + count));
}

TVANException::TVANException(std::string name, std::string reason, std::shared_ptr<pf::Dictionary> userInfo, int signal,
                             std::vector<void*> returnAddresses)
    : mName(std::move(name)), mReason(std::move(reason)), mUserInfo(std::move(userInfo)), mSignal(signal),
      mReturnAddresses(std::move(returnAddresses)) {}
