#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITextField.h"
#include "platform/ui/kit/UITextView.h"

class KMTextField;
class ZRLeaveQuestion;
class ZRTableView;
namespace pf {
class Notification;
class UIBarButtonItem;
class Timer;
} // namespace pf

// The feedback form: a text of at most 200 characters on one paragraph and a contact of at most 24, sent together
// with "SEND" (command 30). "SEND" is enabled while the text is not empty; without a contact nothing is sent and the
// indicator says the contact is missing. A successful send pops the screen and thanks the person; a failed one says
// why and keeps both texts for another try. The reply observers are present only while a send is out. Back with
// something typed asks first: "Don't send" goes back without it, "Send" sends it, "Cancel" (and Escape) stays.
class FeedbackViewController : public ZRViewController,
                               public pf::UITableViewDataSource,
                               public pf::UITableViewDelegate,
                               public pf::UITextViewDelegate,
                               public pf::UITextFieldDelegate {
public:
    static constexpr std::size_t kMaxTextLength = 200;
    static constexpr std::size_t kMaxContactLength = 24;
    static constexpr double kLengthCheckDelay = 0.01;
    static constexpr pf::CGFloat kTextRowHeight = 160;
    static constexpr pf::CGFloat kContactRowHeight = 50;

    static std::shared_ptr<FeedbackViewController> create();
    ~FeedbackViewController() override;

    bool init() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void layoutSubviews() override;
    void releaseUI() override;

    void onSave();
    // Back: asks first when something is typed and no send is out.
    void onBack();
    // Cuts a text longer than 200 characters to its first 200.
    void calculateTextLength();
    void calculateLayout();
    void onBackgroundTap();
    void keyboardWillChangeFrame(const pf::Notification& notification);
    void onUserFeedbackOK(const pf::Notification& notification);
    void onUserFeedbackFailed(const pf::Notification& notification);

    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;

    bool textViewShouldChangeTextInRange(pf::UITextView& textView, pf::Range range, const std::string& text) override;
    void textViewDidChange(pf::UITextView& textView) override;

    void textFieldDidBeginEditing(pf::UITextField& textField) override;
    void textFieldDidEndEditing(pf::UITextField& textField) override;
    bool textFieldShouldChangeCharactersInRange(pf::UITextField& textField, pf::Range range,
                                                const std::string& string) override;
    bool textFieldShouldReturn(pf::UITextField& textField) override;

    ZRTableView* tableView() const { return mTableView.get(); }
    pf::UITextView* textView() const { return mTextView.get(); }
    KMTextField* textField() const { return mTextField.get(); }
    pf::UIBarButtonItem* saveItem() const { return mSaveItem.get(); }
    pf::CGFloat keyboardHeight() const { return mKeyboardHeight; }
    // Whether a send is out (the reply observers present).
    bool isSending() const { return mSending; }

    const char* className() const override { return "FeedbackViewController"; }

private:
    void stopSending();
    bool editingContact() const;

    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<pf::UITextView> mTextView;
    std::shared_ptr<KMTextField> mTextField;
    std::shared_ptr<pf::UIBarButtonItem> mSaveItem;
    std::shared_ptr<pf::Timer> mLengthCheck;
    std::shared_ptr<ZRLeaveQuestion> mLeaveQuestion;
    pf::CGFloat mKeyboardHeight = 216;
    bool mSending = false;
};
