#pragma once

#include "media/transfer/ZRShareInterface.h"

// Sharing through the cloud SDK's share module, asked for at each share; without one, the failure listener hears
// -1 and "share failed". A listener the caller leaves out is one that does nothing (the module
// refuses a call that lacks one).
class ZRNimbraShareAdapter : public ZRShareInterface {
public:
    void shareToCommunitiesWithPlatforms(const std::vector<std::string>& platforms, const ZRShareContent& content,
                                         CancelListener onCancel, FailureListener onFailure,
                                         ResultListener onResult) override;
    void shareWithPlatform(const std::string& platform, const ZRShareContent& content,
                           int supportedInterfaceOrientations, bool isStatusBarHidden, CancelListener onCancel,
                           FailureListener onFailure, ResultListener onResult) override;
};
