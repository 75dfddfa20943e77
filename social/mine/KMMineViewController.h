#pragma once

#include <array>
#include <memory>
#include <optional>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"

class CustomBadge;
class ZRTableView;
namespace pf {
class UIButton;
class UIImageView;
} // namespace pf

// The root of the mine tab (title "MY"): one row with the signed-in user's avatar and nick name, which opens the own
// user centre, and under it a panel of five round captioned buttons (tag = index): private chats, notices, find
// users, drafts and settings, each pushing its screen. The message badge on the first button shows the signed-in
// user's unread chat messages ("99+" past 99, none for 0), following "kUnreadMsgCountNotification"; the notice dot
// on the second shows while the user's notice count is not 0, following "noticeCount" and "kHostUserDidSetup".
// Opening the notices clears the count (and posts "noticeCount") before the notice centre shows.
//
// At every appearance the avatar and the buttons pop in: from nothing to 1.2 in 0.3 s (0.15 s late when the
// appearance is animated), then to their size in 0.05 s. The table and the panel are made once and live until
// releaseUI. Main thread only.
class KMMineViewController : public ZRViewController, public pf::UITableViewDataSource, public pf::UITableViewDelegate {
public:
    static constexpr int kButtonCount = 5;
    enum ButtonTag : int { kPrivateChatTag, kNoticeTag, kSearchUsersTag, kDraftTag, kSettingsTag };
    static constexpr pf::CGFloat kRowHeight = 96;
    static constexpr pf::CGFloat kPanelHeight = 190;
    static constexpr pf::CGFloat kButtonSize = 55;
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    ~KMMineViewController() override;

    // Title, the page above the tab bar (screen height - 69), the three observations for the screen's life.
    bool init() override;
    using ZRViewController::init;

    // Builds the table and the panel once and puts the table on the page; each time the chat database recounts
    // the unread messages and the notice dot follows the notice count.
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void releaseUI() override;

    // ---- the panel
    // By the button's tag; a tag of 5 or more does nothing.
    void buttonPressed(pf::UIButton& button);
    void updateMessageBadge();
    void onUnreadMsgChanged();
    void onNoticeCount();

    // ---- parts
    ZRTableView* tableView() const { return mTableView.get(); }
    pf::UIButton* button(int tag) const;
    CustomBadge* messageBadge() const { return mMessageBadge.get(); }
    CustomBadge* noticeBadge() const { return mNoticeBadge.get(); }
    pf::UIImageView* avatarView() const { return mAvatarView.lock().get(); }

    // ---- table
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    const char* className() const override { return "KMMineViewController"; }

private:
    void buildTableAndPanel();
    // The avatar view and the buttons: scaled to nothing, then popped in.
    void popIn(bool animated);

    std::shared_ptr<ZRTableView> mTableView;
    std::weak_ptr<pf::UIImageView> mAvatarView;
    std::array<std::shared_ptr<pf::UIButton>, kButtonCount> mButtons;
    std::shared_ptr<CustomBadge> mMessageBadge;
    std::shared_ptr<CustomBadge> mNoticeBadge;
};
