#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Data;
class Dictionary;
class UIImage;
class UIViewController;
} // namespace pf

class APIResponse;
class setHeadImageDelegate;

// The head-picture screen's kit: it opens the cropping screen in a window of its own, or hands the screen to the
// caller, passes it the view data (the nickname) and the upload's response, and closes it. The screen itself is
// the screen layer's: it installs a maker of its kits (setMaker); without one the kit shows nothing and answers NO.
class SetUserHeaderImageUiKit {
public:
    using Maker = std::function<std::shared_ptr<SetUserHeaderImageUiKit>(const std::string& appId)>;

    virtual ~SetUserHeaderImageUiKit() = default;

    // A kit of the installed maker, or a kit without a screen.
    static std::shared_ptr<SetUserHeaderImageUiKit> initWithAppId(const std::string& appId);
    static void setMaker(Maker maker);

    // Shows the screen; NO without a picture or while a window is shown.
    virtual bool popSetHeadImageViewWnd(const std::shared_ptr<setHeadImageDelegate>& delegate,
                                        const std::shared_ptr<pf::UIImage>& image,
                                        const std::optional<std::string>& fileName,
                                        const std::optional<std::string>& userNick);
    // A screen for the caller to present; nothing without a picture.
    virtual std::shared_ptr<pf::UIViewController>
    getHeadImageViewController(const std::shared_ptr<setHeadImageDelegate>& delegate,
                               const std::shared_ptr<pf::UIImage>& image, const std::optional<std::string>& fileName,
                               const std::optional<std::string>& userNick);
    virtual bool setViewControllerData(const std::shared_ptr<pf::Dictionary>& data);
    virtual bool setViewControllerResponse(const std::shared_ptr<APIResponse>& response);
    virtual void doClose() {}
    virtual std::shared_ptr<pf::UIViewController> headImageViewController() const { return nullptr; }

    // The picture data an upload sends: the PNG data when it is at most 102,400 bytes, else the picture's JPEG data
    // at quality 0.5.
    static std::shared_ptr<pf::Data> uploadData(const std::shared_ptr<pf::Data>& png,
                                                const std::shared_ptr<const pf::UIImage>& image);
    static constexpr std::size_t kLargestPNGUpload = 102400;

    const std::string& appId() const { return mAppId; }
    void setAppId(std::string appId) { mAppId = std::move(appId); }

private:
    std::string mAppId;
};
