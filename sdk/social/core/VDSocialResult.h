#pragma once

#include "platform/foundation/Object.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Error;
}

// How an asynchronous operation of the social kit ended.
enum VDSocialStatus : int {
    VDSocialStatusSuccess = 0,
    VDSocialStatusFailure = 1,
    VDSocialStatusCancel = 2,
};

// The social kit's result block, called at most once per operation, on the main thread: the status, the platform
// key the result belongs to (several joined by "," for a batch share; nothing for some argument errors), the
// response (a dictionary, an array, or the raw bytes of a page fetch; nothing on failure and cancel) and the error
// (a VDSocialError or a transport error; nothing otherwise).
using VDSocialResult = std::function<void(int status, const std::optional<std::string>& platform,
                                          const pf::Id& response, const std::shared_ptr<pf::Error>& error)>;
