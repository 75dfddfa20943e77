#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/shell/ZRViewController.h"

class NimbraUserDetail;
namespace pf {
class Notification;
class UIImageView;
} // namespace pf

// The first screen of a signed-out user: over a full-page picture, sign-in with QQ or Sina Weibo (the social
// login's authorization and user detail, then the app server's other-platform sign-in), the app's own sign-in and
// the registration. A user new to the app shares a first post to the platform on the way in. The reply observers
// live from the user detail to the first reply; a sign-in the client cannot start, or one the server refuses,
// leaves the screen ready for a new attempt. Main thread.
class BootViewController : public ZRViewController {
public:
    static constexpr const char* kQQUserType = "qqdenglu";
    static constexpr const char* kSinaWeiboUserType = "sinaweibo";
    // The picture a first post shows, under the public bucket's download address.
    static constexpr const char* kFirstPostPicture = "weibo.jpg";
    static constexpr const char* kFirstPostTitle = "Kemmo";

    static std::shared_ptr<BootViewController> create();

    bool init() override;
    ~BootViewController() override;

    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void onLogin();
    void onRegister();
    void onQzoneLogin();
    void onSinaLogin();
    void authorizeWithUserType(const std::string& userType);
    void thirdPartyLogin();
    void onThirdPartyLoginOK(const pf::Notification& notification);
    void onLoginFailed(const pf::Notification& notification);

    const std::optional<std::string>& userType() const { return mUserType; }
    pf::UIImageView* backgroundView() const { return mBackgroundView.get(); }

    const char* className() const override { return "BootViewController"; }

private:
    void signInWithDetail(const std::shared_ptr<NimbraUserDetail>& detail);
    void stopObserving();

    std::shared_ptr<pf::UIImageView> mBackgroundView;
    std::optional<std::string> mUserType;
};
