/*
 * Lays out the signed-out start page and runs a social sign-in as a chain of callbacks: platform
 * authorization, user detail, then the app server's sign-in, whose answer arrives as a
 * notification. The platform chosen first is kept in mUserType and read by the later steps, so
 * authorizeWithUserType has to run before thirdPartyLogin. The callbacks hold the screen weakly,
 * and one that comes after the screen is gone does nothing. The waiting indicator starts in
 * thirdPartyLogin and is stopped wherever the chain ends.
 */
#include "app/signin/BootViewController.h"

#include <algorithm>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "app/signin/LoginViewController.h"
#include "app/signin/RegisterViewController.h"
#include "app/signin/ZRAppRootLoader.h"
#include "app/signin/ZRNimbraUserDetailAdapter.h"
#include "core/chat/ZRChatServices.h"
#include "core/client/ZRClient.h"
#include "core/packets/ZRPacketThirdPartyLoginRecv.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/cloud/data/NimbraUser.h"
#include "sdk/social/module/NimbraAuthorization.h"
#include "sdk/social/module/NimbraShare.h"
#include "sdk/social/module/NimbraShareContent.h"
#include "widgets/controls/AppUtils+Views.h"

namespace {

// The portrait orientations' mask.
constexpr int kPortraitMask = 2;
// The platform mark's distance from the left edge of its button, and from the title's area.
constexpr pf::CGFloat kMarkLeft = 12;
constexpr pf::CGFloat kMarkGap = 6;
constexpr pf::CGFloat kPlatformButtonWidth = 256;
// The platform titles shrink no further than this.
constexpr pf::CGFloat kSmallestPlatformTitleSize = 12;
constexpr const char* kQQMark = "sign/login_sns_qq_1.png";
constexpr const char* kSinaWeiboMark = "sign/login_sns_weibo_1.png";

// Null when there is no authorization object or it is of another type, so both callers test the
// result before using it.
std::shared_ptr<NimbraAuthorization> authorizationModule() {
    return std::dynamic_pointer_cast<NimbraAuthorization>(Nimbra::getAuthorization());
}

} // namespace

std::shared_ptr<BootViewController> BootViewController::create() {
    return pf::UIViewController::create<BootViewController>();
}

bool BootViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setPageHeight(gScreenBounds.size.height);
    setWantsFullScreenLayout(true);
    return true;
}

// The base's teardown stops the observing.
BootViewController::~BootViewController() = default;

void BootViewController::loadView() {
    ZRViewController::loadView();
    pf::UIApplication::sharedApplication().setStatusBarHidden(false);
    // mBackgroundView marks the page as built: a repeated load returns here instead of adding a
    // second set of buttons, and releaseUI clears it so that the next load builds the page again.
    if (mBackgroundView) {
        return;
    }
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat H = gScreenBounds.size.height;
    const pf::UIFont font = pf::UIFont::systemFontOfSize(19);
    std::weak_ptr<BootViewController> weak = std::static_pointer_cast<BootViewController>(selfRef());
    // Turns a member function into a control handler. The handler keeps a weak reference because
    // the buttons belong to this screen's own views, and a strong one would form a cycle that
    // keeps the screen alive.
    auto action = [weak](void (BootViewController::*method)()) {
        return [weak, method](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                (screen.get()->*method)();
            }
        };
    };

    mBackgroundView = pf::UIView::create<pf::UIImageView>(bounds());
    mBackgroundView->setContentMode(pf::UIViewContentModeBottom);
    mBackgroundView->setImage(pf::UIImage::imageNamed("sign/login_pic_bg_1.png"));
    auto logo = pf::UIImageView::createWithImage(pf::UIImage::imageNamed("sign/login_pic_icon_1.png"));
    // Centred in the space above the first platform button, whose top is at H - 225. On a page 480
    // points high the centre is at 127.5.
    logo->setCenter(pf::CGPointMake(W * 0.5, (H - 225) * 0.5));
    mBackgroundView->addSubview(logo);
    mWrapperView->addSubview(mBackgroundView);

    // The two platform titles share one size: the 19-point font, or the largest below it at which both fit right of
    // their marks (a longer translation would otherwise run to the button's edge and push its mark out of line).
    const std::string qqTitle = pf::localizedString("QZONE_LOGIN");
    const std::string sinaTitle = " " + pf::localizedString("SINA_LOGIN");
    // One size has to fit beside either mark, so the wider one sets the room. A picture that fails
    // to load counts as no width.
    pf::CGFloat widestMark = 0;
    for (const char* image : {kQQMark, kSinaWeiboMark}) {
        if (auto mark = pf::UIImage::imageNamed(image)) {
            widestMark = std::max(widestMark, mark->size().width);
        }
    }
    // With a mark 30 points wide the room is 256 - 12 - 30 - 6 - 12 = 196 points.
    const pf::CGFloat titleRoom = kPlatformButtonWidth - kMarkLeft - widestMark - kMarkGap - kMarkLeft;
    pf::UIFont platformFont = font;
    // Steps down a point at a time from 19 and stops at 12 even if a title is still too wide,
    // which is why the title's width is capped again when the button is laid out.
    while (platformFont.pointSize > kSmallestPlatformTitleSize &&
           std::max(pf::UIStringDrawing::sizeWithFont(qqTitle, platformFont).width,
                    pf::UIStringDrawing::sizeWithFont(sinaTitle, platformFont).width) > titleRoom) {
        platformFont = pf::UIFont::systemFontOfSize(platformFont.pointSize - 1);
    }
    auto platformButton = [&](pf::CGFloat y, const char* image, const std::string& title) {
        auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        button->setFrame(pf::CGRectMake(32, y, kPlatformButtonWidth, 43));
        auto mark = pf::UIImage::imageNamed(image);
        button->setImage(mark, pf::UIControlStateNormal);
        button->titleLabel()->setFont(platformFont);
        button->setTitleColor(gColorTextGray, pf::UIControlStateNormal);
        button->setTitle(title, pf::UIControlStateNormal);
        // The mark sits at the left edge and the title is centred in the rest, whatever the title's length: the
        // button centres the two together, and the insets move each from there.
        const pf::CGFloat width = button->frame().size.width;
        // Each button uses its own mark's width here, not the widest, so marks of different widths
        // still both start at kMarkLeft.
        const pf::CGFloat markWidth = mark ? mark->size().width : 0;
        // Measured before the background is set, which would widen the fitted size to its own.
        const pf::CGFloat titleWidth = std::min(button->sizeThatFits(pf::CGSizeMake(width, 43)).width - markWidth,
                                                width - kMarkLeft - markWidth - kMarkGap - kMarkLeft);
        // Where the centred pair would begin without insets. With a 30-point mark and a 100-point
        // title it is (256 - 30 - 100) / 2 = 63, so the mark moves by 12 - 63 = -51. The title's
        // area begins at 48, its centred place is 48 + (256 - 48 - 12 - 100) / 2 = 96, and it
        // moves by 96 - 93 = 3.
        const pf::CGFloat start = (width - markWidth - titleWidth) / 2;
        const pf::CGFloat markShift = kMarkLeft - start;
        const pf::CGFloat titleLeft = kMarkLeft + markWidth + kMarkGap;
        const pf::CGFloat titleShift =
            titleLeft + (width - titleLeft - kMarkLeft - titleWidth) / 2 - (start + markWidth);
        // Equal and opposite left and right insets move the content sideways without changing the
        // width it is given.
        button->setImageEdgeInsets(pf::UIEdgeInsetsMake(0, markShift, 0, -markShift));
        button->setTitleEdgeInsets(pf::UIEdgeInsetsMake(0, titleShift, 0, -titleShift));
        button->setBackgroundImage(pf::UIImage::imageNamed("sign/login_btn_white_1.png"), pf::UIControlStateNormal);
        return button;
    };
    auto qq = platformButton(H - 225, kQQMark, qqTitle);
    qq->addTarget(weak, action(&BootViewController::onQzoneLogin), pf::UIControlEventTouchUpInside);
    mWrapperView->addSubview(qq);
    auto sina = platformButton(H - 172, kSinaWeiboMark, sinaTitle);
    sina->addTarget(weak, action(&BootViewController::onSinaLogin), pf::UIControlEventTouchUpInside);
    mWrapperView->addSubview(sina);

    // Truncated so that a fractional page height does not put the two lower buttons between whole
    // points. They span 32 to 155 and 165 to 288, which together match the 256-point platform
    // buttons above.
    const pf::CGFloat y = std::trunc(H - 86);
    auto login = AppUtils::createButtonWithTitle(pf::localizedString("login"), font, "sign/login_btn_red_1.png", "",
                                                 weak, action(&BootViewController::onLogin));
    login->setAutoresizingMask(pf::UIViewAutoresizingNone);
    login->setFrame(pf::CGRectMake(32, y, 123, 43));
    mWrapperView->addSubview(login);
    auto registration =
        AppUtils::createButtonWithTitle(pf::localizedString("register"), font, "sign/login_btn_blue_1.png", "", weak,
                                        action(&BootViewController::onRegister));
    registration->setAutoresizingMask(pf::UIViewAutoresizingNone);
    registration->setFrame(pf::CGRectMake(165, y, 123, 43));
    mWrapperView->addSubview(registration);
}

void BootViewController::releaseUI() {
    ZRViewController::releaseUI();
    mBackgroundView.reset();
}

void BootViewController::releaseOthers() {
    ZRViewController::releaseOthers();
    mUserType.reset();
}

void BootViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, animated);
    }
}

// Undoes the hiding done in viewWillAppear, so that a sign-in or registration screen pushed from
// here has its navigation bar.
void BootViewController::viewWillDisappear(bool animated) {
    ZRViewController::viewWillDisappear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
}

void BootViewController::onLogin() {
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(LoginViewController::create(), true);
    }
}

void BootViewController::onRegister() {
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(RegisterViewController::create(), true);
    }
}

void BootViewController::onQzoneLogin() {
    authorizeWithUserType(kQQUserType);
}

void BootViewController::onSinaLogin() {
    authorizeWithUserType(kSinaWeiboUserType);
}

void BootViewController::authorizeWithUserType(const std::string& userType) {
    // Stored before the module is asked, because the success callback passes no platform on and
    // thirdPartyLogin reads it from here.
    mUserType = userType;
    auto module = authorizationModule();
    if (!module) {
        alertWithTitle(pf::localizedString("LOGIN_FAILED"));
        return;
    }
    std::weak_ptr<BootViewController> weak = std::static_pointer_cast<BootViewController>(selfRef());
    module->authorizeWithPlatform(
        userType, kPortraitMask, false, [] {},
        [weak](int, const std::string& message) {
            if (auto screen = weak.lock()) {
                screen->stopWaiting();
                screen->alertWithTitle(pf::localizedString("LOGIN_FAILED"), message);
            }
        },
        [weak](const std::shared_ptr<NimbraUser>&) {
            if (auto screen = weak.lock()) {
                screen->thirdPartyLogin();
            }
        });
}

void BootViewController::thirdPartyLogin() {
    // Started before the module is looked up, so that a missing module can end the indicator with
    // the failure as its title.
    startWaiting();
    auto module = authorizationModule();
    if (!module) {
        stopWaitingWithTitle(pf::localizedString("LOGIN_FAILED"));
        return;
    }
    std::weak_ptr<BootViewController> weak = std::static_pointer_cast<BootViewController>(selfRef());
    module->getUserInfoWithPlatform(
        mUserType,
        [weak](int, const std::string& message) {
            if (auto screen = weak.lock()) {
                screen->stopWaiting();
                screen->alertWithTitle(pf::localizedString("LOGIN_FAILED"), message);
            }
        },
        [weak](const std::shared_ptr<NimbraUserDetail>& detail) {
            if (auto screen = weak.lock()) {
                screen->signInWithDetail(detail);
            }
        });
}

void BootViewController::signInWithDetail(const std::shared_ptr<NimbraUserDetail>& detail) {
    // Drops the observers of an earlier attempt, so that one reply is not handled twice.
    stopObserving();
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<BootViewController> weak = std::static_pointer_cast<BootViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    // Both observers are in place before the client is asked to sign in, so a reply posted at once
    // is not missed.
    center.addObserver(observer, "kThirdPartyLoginOK", nullptr, [weak](const pf::Notification& notification) {
        if (auto screen = weak.lock()) {
            screen->onThirdPartyLoginOK(notification);
        }
    });
    center.addObserver(observer, "kThirdPartyLoginFailed", nullptr, [weak](const pf::Notification& notification) {
        if (auto screen = weak.lock()) {
            screen->onLoginFailed(notification);
        }
    });
    auto user = std::make_shared<ZRNimbraUserDetailAdapter>(detail);
    // mUserType is empty once releaseOthers has run, and a late detail then passes an empty
    // platform rather than reading an unset optional.
    if (!ZRClient::sharedClient()->signInWithNimbraUserDetail(user, mUserType.value_or(std::string()))) {
        // A sign-in is held already: no reply will come for this one.
        stopObserving();
        stopWaitingWithTitle(pf::localizedString("LOGIN_FAILED"));
    }
}

// Both names go together, since either reply ends the attempt and the other observer would
// otherwise outlive it.
void BootViewController::stopObserving() {
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(observer, "kThirdPartyLoginOK");
    center.removeObserver(observer, "kThirdPartyLoginFailed");
}

void BootViewController::onThirdPartyLoginOK(const pf::Notification& notification) {
    stopObserving();
    // Null when the notification carries no object or one of another type. Only the first post
    // depends on it; the main interface is loaded either way.
    auto reply = std::dynamic_pointer_cast<ZRPacketThirdPartyLoginRecv>(notification.object());
    // mUserType is tested as well because it is dereferenced below to name the platform that gets
    // the post.
    if (reply && reply->isNewUser() && mUserType) {
        if (auto share = std::dynamic_pointer_cast<NimbraShare>(Nimbra::getShare())) {
            auto content = NimbraShareContent::create();
            content->title = std::string(kFirstPostTitle);
            content->description = pf::localizedString("FIRST_WEIBO");
            // The base address from the bundle and the picture's name are joined as they stand, so
            // the base has to end with whatever separator the address needs.
            content->addImageWithThumbImageImageUrl(
                nullptr, pf::String::create(pf::Bundle::main()->infoString(ZRChatServices::kPublicBucketBaseKey) +
                                            kFirstPostPicture));
            // The callbacks are empty because the post's outcome has no bearing on the sign-in,
            // which goes on without waiting for it.
            share->shareToCommunitiesWithPlatforms(std::vector<std::string>{*mUserType}, content, [] {},
                                                   [](int, const std::string&) {}, [](const pf::Id&) {});
        }
    }
    stopWaiting();
    // The observer's handler holds a strong reference during this call, so the screen stays valid
    // even if loading the main interface lets go of it. Without a current loader the page simply
    // stays.
    if (auto* roots = ZRAppRootLoader::current()) {
        roots->loadMainUI();
    }
}

void BootViewController::onLoginFailed(const pf::Notification& notification) {
    stopObserving();
    // The client refuses a new sign-in while it holds one, so the refused one is given up here
    // before the user can try again.
    ZRClient::sharedClient()->signOut();
    stopWaiting();
    alertWithTitle(pf::localizedString("LOGIN_FAILED"), LoginViewController::responseInfoOf(notification));
}
