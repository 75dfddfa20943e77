#pragma once

#include "platform/ui/graphics/UIImage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What is shared of a published video: its title, a description, the link to its page, and a picture (a thumbnail
// and the address of a larger image, either may be missing).
struct ZRShareContent {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> url;
    pf::UIImageRef thumbnail;
    std::optional<std::string> imageUrl;
};

// The social SDK's share module as the media pipeline and the feed use it. The app's start-up registers its
// implementation over the SDK; tests register fakes. Called on the main thread; exactly one listener is told later.
class ZRShareInterface {
public:
    using CancelListener = std::function<void()>;
    using FailureListener = std::function<void(int code, const std::string& message)>;
    using ResultListener = std::function<void()>;

    virtual ~ZRShareInterface() = default;

    // Shares the content to every named platform ("sinaweibo", "qqweibo", ...) without user interface.
    virtual void shareToCommunitiesWithPlatforms(const std::vector<std::string>& platforms,
                                                 const ZRShareContent& content, CancelListener onCancel,
                                                 FailureListener onFailure, ResultListener onResult) = 0;

    // Shares the content to one platform ("weixin_timeline", "qqfriend", ...), through the platform's own page
    // shown in the orientations of the mask (2: portrait), with the status bar hidden or not.
    virtual void shareWithPlatform(const std::string& platform, const ZRShareContent& content,
                                   int supportedInterfaceOrientations, bool isStatusBarHidden,
                                   CancelListener onCancel, FailureListener onFailure, ResultListener onResult) = 0;

    // The registered share module (null when none: nothing is shared). Safe from any thread.
    static std::shared_ptr<ZRShareInterface> shared();
    // Registers the module; nullptr removes it.
    static void setShared(std::shared_ptr<ZRShareInterface> share);
};
