#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Data;
class Dictionary;
class Timer;
class UIImage;
class UIViewController;
class UIWindow;
} // namespace pf

class APIResponse;
class SetHeadImageViewController;
class setHeadImageDelegate;

// The head-picture screen's kit: it shows the cropping screen in a window of its own (the application's windows
// moved aside meanwhile), or hands the screen to the caller, passes it the view data (the nickname) and the upload's
// response, and closes it. Tests may install a maker of kits (setMaker) in place of this one.
class SetUserHeaderImageUiKit : public std::enable_shared_from_this<SetUserHeaderImageUiKit> {
public:
    using Maker = std::function<std::shared_ptr<SetUserHeaderImageUiKit>(const std::string& appId)>;

    virtual ~SetUserHeaderImageUiKit();

    // A kit of the installed maker, or this kit.
    static std::shared_ptr<SetUserHeaderImageUiKit> initWithAppId(const std::string& appId);
    static void setMaker(Maker maker);

    // Shows the screen in the kit's window; NO without a picture or while a window is shown.
    virtual bool popSetHeadImageViewWnd(const std::shared_ptr<setHeadImageDelegate>& delegate,
                                        const std::shared_ptr<pf::UIImage>& image,
                                        const std::optional<std::string>& fileName,
                                        const std::optional<std::string>& userNick);
    // A screen for the caller to present; nothing without a picture.
    virtual std::shared_ptr<pf::UIViewController>
    getHeadImageViewController(const std::shared_ptr<setHeadImageDelegate>& delegate,
                               const std::shared_ptr<pf::UIImage>& image, const std::optional<std::string>& fileName,
                               const std::optional<std::string>& userNick);
    // To the screen in the window, else to the handed-out one; NO without a screen.
    virtual bool setViewControllerData(const std::shared_ptr<pf::Dictionary>& data);
    virtual bool setViewControllerResponse(const std::shared_ptr<APIResponse>& response);
    // With a window: the application's windows brought back and the window closed; the handed-out screen dropped.
    virtual void doClose();
    virtual std::shared_ptr<pf::UIViewController> headImageViewController() const;
    void closeWindow();

    // The picture data an upload sends: the PNG data when it is at most 102,400 bytes, else the picture's JPEG data
    // at quality 0.5.
    static std::shared_ptr<pf::Data> uploadData(const std::shared_ptr<pf::Data>& png,
                                                const std::shared_ptr<const pf::UIImage>& image);
    static constexpr std::size_t kLargestPNGUpload = 102400;

    const std::string& appId() const { return mAppId; }
    void setAppId(std::string appId) { mAppId = std::move(appId); }
    const std::shared_ptr<pf::UIWindow>& window() const { return mWindow; }
    const std::vector<std::shared_ptr<pf::UIWindow>>& windowsArray() const { return mWindowsArray; }
    // The screen in the window, else the handed-out one.
    std::shared_ptr<SetHeadImageViewController> screen() const;

private:
    std::shared_ptr<SetHeadImageViewController> makeScreen(const std::shared_ptr<setHeadImageDelegate>& delegate,
                                                           const std::optional<std::string>& fileName,
                                                           const std::optional<std::string>& userNick);
    void handOver(double delay, const std::shared_ptr<SetHeadImageViewController>& screen,
                  const std::shared_ptr<pf::UIImage>& image, const std::optional<std::string>& userNick);
    void returnWindowsAside();

    std::string mAppId;
    std::shared_ptr<pf::UIWindow> mWindow;
    std::shared_ptr<pf::UIWindow> mKeywindow;
    std::vector<std::shared_ptr<pf::UIWindow>> mWindowsArray;
    std::shared_ptr<SetHeadImageViewController> mHeadImageViewController;
    std::shared_ptr<pf::Timer> mTimer;
};
