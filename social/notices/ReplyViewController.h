#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/ZRInputBoxViewController.h"
#include "platform/foundation/Object.h"
#include "platform/ui/kit/UITableView.h"

class ZRNotice;

// The answer to a comment notice (title "NOTICE_CENTER"): the notice as the one row of the list, the input box under
// it with the keyboard up at once and the placeholder "REPLY @<sender>". The text sent (leading blanks, then carriage
// returns, then line feeds taken off; nothing is sent when nothing is left) goes out as a comment on the notice's
// video (command 9) reading "REPLY @<sender>: <text>"; the screen returns at once to the screen it was opened from
// (the notice centre), and a toast says whether the reply went as soon as the answer comes. Selecting the row while answering only deselects it; once the keyboard is
// down it starts a new answer. Main thread only.
class ReplyViewController : public ZRInputBoxViewController,
                            public pf::UITableViewDataSource,
                            public pf::UITableViewDelegate {
public:
    // A screen made with initWithNotice (null when it declines).
    static std::shared_ptr<ReplyViewController> create(const std::shared_ptr<ZRNotice>& notice);

    ~ReplyViewController() override;

    virtual bool initWithNotice(const std::shared_ptr<ZRNotice>& notice);
    using ZRInputBoxViewController::init;

    void loadView() override;
    void viewDidLoad() override;
    // The keyboard of the answer begun at load comes up here, once the screen is in a window.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void releaseOthers() override;

    // ---- state
    const std::vector<std::shared_ptr<ZRNotice>>& aryNotices() const { return mAryNotices; }
    const std::shared_ptr<ZRNotice>& replyingNotice() const { return mReplyingNotice; }
    const std::optional<std::string>& repliedNickName() const { return mRepliedNickName; }
    // The input box, while the view is loaded.
    ZRInputBox* replyInputBox() const { return inputBox(); }

    // ---- table
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    // ---- the input box
    // No touch catcher over the list.
    void inputBoxWillShowUp() override {}
    void inputBoxWillDrawBack() override;
    void inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboardHeight, float inputBarHeight) override;
    void inputBoxDidResize() override {}
    void inputBoxDidFinishText(const std::string& text) override;

    // The answer to the comment, accepted or refused alike: stops listening.
    void onCommentSubmitted(const pf::Id& reply);

    // The text with its leading blanks, then carriage returns, then line feeds taken off (one pass each).
    static std::string strippedReplyText(const std::string& text);

    const char* className() const override { return "ReplyViewController"; }

private:
    void beginReplying(bool activate);
    void resumeEditingIfNeeded();
    void observeSubmission();
    // Tells the person, with a toast, whether the reply was taken ("REPLY_SENT") or not ("REPLY_NOT_SENT") when the
    // answer comes, also after the screen has gone.
    void announceOutcome();
    void stopObservingSubmission();

    std::vector<std::shared_ptr<ZRNotice>> mAryNotices;
    std::shared_ptr<ZRNotice> mReplyingNotice;
    std::optional<std::string> mRepliedNickName;
};
