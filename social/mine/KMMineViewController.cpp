#include "social/mine/KMMineViewController.h"

#include <cstdio>
#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRDraftViewController.h"
#include "app/shell/ZRScreenFactory.h"
#include "app/shell/ZRShellServices.h"
#include "core/chat/ChatTables.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/conversations/KMChatHistoryViewController.h"
#include "social/mine/KMMineCell.h"
#include "social/notices/NoticeViewController.h"
#include "social/settings/SystemSettingViewController.h"
#include "social/users/KMSearchViewController.h"
#include "widgets/controls/CustomBadge.h"
#include "widgets/controls/ZRTableView.h"

namespace {

// A tab's root leaves the bar area and the tab bar free.
constexpr pf::CGFloat kTabRootPageInset = 69;
constexpr unsigned kMaxShownUnread = 99;
constexpr pf::CGFloat kCaptionMargin = 6;
constexpr pf::CGFloat kCaptionHeight = 20;

struct ButtonLook {
    const char* image;
    const char* highlightedImage;
    const char* captionKey;
};

constexpr ButtonLook kButtonLooks[KMMineViewController::kButtonCount] = {
    {"mine/me_icon_msg_1.png", "mine/me_icon_msg_2.png", "PRIVATE_CHAT"},
    {"mine/me_icon_tz_1.png", "mine/me_icon_tz_2.png", "NOTICE"},
    {"mine/me_icon_find_1.png", "mine/me_icon_find_2.png", "SEARCH_USERS"},
    {"mine/me_icon_draft_1.png", "mine/me_icon_draft_2.png", "DRAFT"},
    {"mine/me_icon_set_1.png", "mine/me_icon_set_2.png", "SETTINGS"},
};

} // namespace

KMMineViewController::~KMMineViewController() {
    KMMineViewController::releaseUI();
}

bool KMMineViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("MY"));
    setPageHeight(gScreenBounds.size.height - kTabRootPageInset);

    // Registered under the controller's own pointer, which the base's teardown removes.
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<KMMineViewController> weak = std::static_pointer_cast<KMMineViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver(observer, kUnreadMsgCountNotification, nullptr, [weak](const pf::Notification&) {
        if (auto me = weak.lock()) {
            me->onUnreadMsgChanged();
        }
    });
    for (const char* name : {ZRNotificationName::noticeCount, ZRClientUser::kHostUserDidSetupNotification}) {
        center.addObserver(observer, name, nullptr, [weak](const pf::Notification&) {
            if (auto me = weak.lock()) {
                me->onNoticeCount();
            }
        });
    }
    return true;
}

// ---- views

void KMMineViewController::loadView() {
    ZRViewController::loadView();
    if (!mTableView) {
        buildTableAndPanel();
    }
    mWrapperView->addSubview(mTableView);
    if (auto table = LatestMsgTable::sharedInstance()) {
        table->updateUnreadMsgCount();
    }
    onNoticeCount();
}

void KMMineViewController::buildTableAndPanel() {
    auto self = std::static_pointer_cast<KMMineViewController>(selfRef());
    const pf::CGFloat width = gScreenBounds.size.width;

    mTableView = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
    mTableView->setRowHeight(kRowHeight);
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setSeparatorColor(gColorSeparator);
    mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
    mTableView->setAllowsSelection(true);
    mTableView->setAutoresizingMask(pf::UIViewAutoresizingNone);
    mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
    mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
    auto header = pf::UIView::create(pf::CGRectZero);
    header->setBackgroundColor(gColorBackground);
    mTableView->setTableHeaderView(header);

    auto panel = pf::UIView::create(pf::CGRectMake(0, 0, width, kPanelHeight));
    panel->setBackgroundColor(gColorBackground);
    auto line = pf::UIView::create(pf::CGRectMake(0, 0, width, 0.5f));
    line->setBackgroundColor(gColorSeparator);
    panel->addSubview(line);

    std::weak_ptr<KMMineViewController> weak = self;
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonLook& look = kButtonLooks[i];
        // Whole points, cut towards zero.
        const auto x = static_cast<pf::CGFloat>(static_cast<long>(width / 6 - 27.5f + (width / 3) * (i % 3)));
        const pf::CGFloat y = 31 + 98 * (i / 3);
        auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        button->setFrame(pf::CGRectMake(x, y, kButtonSize, kButtonSize));
        button->setImage(pf::UIImage::imageNamed(look.image), pf::UIControlStateNormal);
        button->setImage(pf::UIImage::imageNamed(look.highlightedImage), pf::UIControlStateHighlighted);
        button->setTag(i);
        button->addTarget(
            weak,
            [weak](pf::UIControl& sender, pf::UIEvent*) {
                if (auto me = weak.lock()) {
                    me->buttonPressed(static_cast<pf::UIButton&>(sender));
                }
            },
            pf::UIControlEventTouchUpInside);
        panel->addSubview(button);
        mButtons[static_cast<std::size_t>(i)] = button;

        // The caption is centred under its button. A caption as wide as the button (55 x 14) would cut the longer
        // texts and the descenders of 14-point type: it takes its column's width and the type's height instead,
        // about the same centre.
        const pf::CGFloat captionWidth = width / 3 - kCaptionMargin;
        auto caption = pf::UIView::create<pf::UILabel>(pf::CGRectMake(x + (kButtonSize - captionWidth) / 2,
                                                                      93 + 98 * (i / 3) - (kCaptionHeight - 14) / 2,
                                                                      captionWidth, kCaptionHeight));
        caption->setBackgroundColor(gColorClear);
        caption->setTextColor(gColorTextLightGray);
        caption->setTextAlignment(pf::UITextAlignmentCenter);
        caption->setFont(gFont14);
        caption->setText(pf::localizedString(look.captionKey));
        panel->addSubview(caption);
    }

    const pf::CGRect chats = mButtons[kPrivateChatTag]->frame();
    mMessageBadge = CustomBadge::customBadgeWithString(
        std::string(), pf::CGRectMake(pf::CGRectGetMaxX(chats) - 10, chats.origin.y - 7, 45, 15));
    mMessageBadge->setHidden(true);
    panel->addSubview(mMessageBadge);
    const pf::CGRect notices = mButtons[kNoticeTag]->frame();
    mNoticeBadge = CustomBadge::customBadgeWithString(
        std::string(), pf::CGRectMake(pf::CGRectGetMaxX(notices) - 10, notices.origin.y - 5, 10, 10));
    mNoticeBadge->setHidden(true);
    panel->addSubview(mNoticeBadge);

    mTableView->setTableFooterView(panel);
}

void KMMineViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    popIn(animated);
}

void KMMineViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (mTableView) {
        mTableView->deselectIfNeeded(true);
    }
}

void KMMineViewController::popIn(bool animated) {
    std::vector<std::shared_ptr<pf::UIView>> views;
    if (auto avatar = mAvatarView.lock()) {
        views.push_back(avatar);
    }
    for (const auto& button : mButtons) {
        if (button) {
            views.push_back(button);
        }
    }
    for (const auto& view : views) {
        view->setTransform(pf::CGAffineTransformMakeScale(0.00001f, 0.00001f));
    }
    pf::UIView::animateWithDuration(
        0.3, animated ? 0.15 : 0, 0,
        [views] {
            for (const auto& view : views) {
                view->setTransform(pf::CGAffineTransformMakeScale(1.2f, 1.2f));
            }
        },
        [views](bool) {
            pf::UIView::animateWithDuration(0.05, 0, 0,
                                            [views] {
                                                for (const auto& view : views) {
                                                    view->setTransform(pf::CGAffineTransformIdentity);
                                                }
                                            },
                                            {});
        });
}

void KMMineViewController::releaseUI() {
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
    }
    mAvatarView.reset();
    mTableView.reset();
    mMessageBadge.reset();
    mNoticeBadge.reset();
    for (auto& button : mButtons) {
        button.reset();
    }
    ZRViewController::releaseUI();
}

// ---- the panel

pf::UIButton* KMMineViewController::button(int tag) const {
    if (tag < 0 || tag >= kButtonCount) {
        return nullptr;
    }
    return mButtons[static_cast<std::size_t>(tag)].get();
}

void KMMineViewController::buttonPressed(pf::UIButton& button) {
    auto* navigation = navigationController();
    if (!navigation) {
        return;
    }
    std::shared_ptr<pf::UIViewController> next;
    switch (button.tag()) {
    case kPrivateChatTag:
        next = pf::UIViewController::create<KMChatHistoryViewController>();
        break;
    case kNoticeTag:
        if (auto me = ZRCoreServices::currentUser()) {
            me->clearNoticeCount();
        }
        pf::NotificationCenter::defaultCenter().postNotification(ZRNotificationName::noticeCount);
        next = pf::UIViewController::create<NoticeViewController>();
        break;
    case kSearchUsersTag:
        next = pf::UIViewController::create<KMSearchViewController>();
        break;
    case kDraftTag:
        next = ZRDraftViewController::create();
        break;
    case kSettingsTag:
        next = SystemSettingViewController::create();
        break;
    default:
        return;
    }
    if (next) {
        navigation->pushViewController(next, true);
    }
}

void KMMineViewController::updateMessageBadge() {
    if (!mMessageBadge) {
        return;
    }
    auto me = ZRCoreServices::currentUser();
    const std::uint32_t count = me ? me->unreadMessageCount() : 0;
    std::string text;
    if (count > kMaxShownUnread) {
        text = "99+";
    } else if (count > 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", static_cast<int>(count));
        text = digits;
    }
    mMessageBadge->autoBadgeSizeWithString(text);
    mMessageBadge->setHidden(text.empty());
}

void KMMineViewController::onUnreadMsgChanged() {
    updateMessageBadge();
}

void KMMineViewController::onNoticeCount() {
    if (!mNoticeBadge) {
        return;
    }
    auto me = ZRCoreServices::currentUser();
    mNoticeBadge->setHidden(!me || me->noticeCount() == 0);
}

// ---- table

long KMMineViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long KMMineViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return 1;
}

std::shared_ptr<pf::UITableViewCell> KMMineViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                                          const pf::NSIndexPath&) {
    auto cell = std::dynamic_pointer_cast<KMMineCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = KMMineCell::create(kCellIdentifier);
        if (!cell) {
            return nullptr;
        }
        mAvatarView = std::static_pointer_cast<pf::UIImageView>(cell->imageView()->shared_from_this());
    }
    cell->setUser(ZRCoreServices::currentUser());
    return cell;
}

void KMMineViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) {
    auto factory = ZRShellServices::screenFactory();
    auto* navigation = navigationController();
    if (!factory || !navigation) {
        return;
    }
    if (auto centre = factory->makeMyUserCenter()) {
        navigation->pushViewController(centre, true);
    }
}
