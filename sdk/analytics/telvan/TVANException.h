#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
}

// An exception as the crash handler reports it: its name, reason and user info, the return addresses of the stack
// it was made on, and the signal that ends the process when it is raised again (SIGABRT for a thrown exception).
class TVANException : public pf::Object {
public:
    // Takes the return addresses of the caller's stack.
    static std::shared_ptr<TVANException> create(std::string name, std::string reason,
                                                 std::shared_ptr<pf::Dictionary> userInfo, int signal);

    const char* className() const override { return "TVANException"; }
    std::string description() const override { return mReason; }

    const std::string& name() const { return mName; }
    const std::string& reason() const { return mReason; }
    const std::shared_ptr<pf::Dictionary>& userInfo() const { return mUserInfo; }
    const std::vector<void*>& callStackReturnAddresses() const { return mReturnAddresses; }
    int signal() const { return mSignal; }

    TVANException(std::string name, std::string reason, std::shared_ptr<pf::Dictionary> userInfo, int signal,
                  std::vector<void*> returnAddresses);

private:
    std::string mName;
    std::string mReason;
    std::shared_ptr<pf::Dictionary> mUserInfo;
    int mSignal;
    std::vector<void*> mReturnAddresses;
};
