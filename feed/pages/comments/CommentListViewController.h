#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/ZRInputBoxViewController.h"
#include "core/model/KMRecordModel.h"
#include "core/model/ZRRecord.h"
#include "feed/pages/comments/CommentCell.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/KMPagedListControls.h"

class ZRActivityDetailModel;
class ZRComment;
class ZRMovie;
class ZRUser;

// The detail screen of one published video (title "ACTIVITY_DETAIL"): the video's own activity row on top, its
// comments below, and the input box at the bottom for a comment on the video or a reply to one of its comments.
//
// The first comments come with the video's detail (the detail model, command 60, asked for when the screen is shown
// holding no page); further pages of ten come from command 7 through the load-more footer or a pull past the end;
// pull to refresh asks for the detail again, and a comment page still under way is no longer listened to. Selecting
// a comment starts a reply: the placeholder names its author ("REPLY" and " @nick"), and the reply is sent with
// that mention in front of the text. A comment goes out with command 9 and shows at the top once accepted
// ("kTableViewReloadData" is posted then); a refused one goes back into the input box as it was sent, so sending
// again sends the same text. Main thread only.
class CommentListViewController : public ZRInputBoxViewController,
                                  public pf::UITableViewDataSource,
                                  public pf::UITableViewDelegate,
                                  public KMRefreshControlDelegate,
                                  public ClickForMoreViewDelegate,
                                  public CommentCellDelegate,
                                  public KMRecordModelDelegate,
                                  public ZRRecordDelegate {
public:
    static constexpr const char* kActivityCellIdentifier = "ActivityCellIdentifier";
    static constexpr const char* kCommentCellIdentifier = "CommentCellIdentifier";

    // The screen of the user's video (null when either is missing).
    static std::shared_ptr<CommentListViewController> createWithUserMovie(const std::shared_ptr<ZRUser>& user,
                                                                          const std::shared_ptr<ZRMovie>& movie);
    // The screen of a video known by its id only: user and video come with the first detail reply.
    static std::shared_ptr<CommentListViewController> createWithMovieId(std::uint32_t movieId);
    // When the host is a comment screen, opens its input box with the placeholder and answers true; else false.
    static bool beginCommentInput(ZRViewController& host, const std::string& placeHolder);

    ~CommentListViewController() override;

    virtual bool initWithUserMovie(const std::shared_ptr<ZRUser>& user, const std::shared_ptr<ZRMovie>& movie);
    virtual bool initWithMovieId(std::uint32_t movieId);
    using ZRInputBoxViewController::init;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // ---- state
    const std::shared_ptr<ZRActivityDetailModel>& activityDetailModel() const { return mActivityDetailModel; }
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    const std::shared_ptr<ZRMovie>& movie() const { return mMovie; }
    const std::vector<std::shared_ptr<ZRComment>>& aryComments() const { return mAryComments; }
    std::uint32_t currentPage() const { return mCurrentPage; }
    bool isRequesting() const { return mRequesting; }
    const std::shared_ptr<ZRComment>& suspendingComment() const { return mSuspendingComment; }
    const std::optional<std::string>& repliedNickName() const { return mRepliedNickName; }
    KMRefreshControl* refreshControl() const { return mControls.refreshControl(); }
    KMLoadMoreButton* loadMoreButton() const { return mControls.loadMoreButton(); }
    // The input box, while the view is loaded.
    ZRInputBox* commentInputBox() const { return inputBox(); }

    // ---- table
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    // ---- scrolling, refresh and load more
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) override;
    bool respondsToRefreshControlDidBeginRefresh() const override { return true; }
    void refreshControlDidBeginRefresh(KMRefreshControl& control) override;
    bool respondsToClickForMoreButtonPressed() const override { return true; }
    void clickForMoreButtonPressed() override;

    // ---- the detail model and the video
    void recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>& model) override;
    void recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>& model) override;
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;
    void recordDidChangeHeight(const std::shared_ptr<ZRRecord>& record) override;

    // ---- the input box
    void inputBoxWillDrawBack() override;
    void inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboardHeight, float inputBarHeight) override;
    void inputBoxDidFinishText(const std::string& text) override;
    // Back with text typed asks whether to send the comment, or the reply while one is started.
    std::string unsentTextQuestion() const override;

    // ---- rows
    void avatarDidClickWithUserId(std::uint32_t userId) override;

    // ---- replies
    void onCommentsOK(const pf::Id& reply);
    void onCommentsFailed(const pf::Id& reply);
    void onSubmitCommentOK(const pf::Id& reply);
    // Puts the refused content back into the input box, so sending again sends the same text.
    void onSubmitCommentFailed(const pf::Id& reply);

    const char* className() const override { return "CommentListViewController"; }

private:
    bool initCommon();
    void attachToMovie(const std::shared_ptr<ZRMovie>& movie);
    void detachFromMovie();
    void observe(const char* name, void (CommentListViewController::*handler)(const pf::Id&));
    void stopObserving(const char* name);
    void stopIndicators();
    void updateLoadMoreButton();
    void useSeparators();

    std::shared_ptr<ZRActivityDetailModel> mActivityDetailModel;
    std::shared_ptr<ZRUser> mUser;
    std::shared_ptr<ZRMovie> mMovie;
    std::vector<std::shared_ptr<ZRComment>> mAryComments;
    std::uint32_t mCurrentPage = 0;
    bool mRequesting = false;
    // The model's failures already told.
    std::uint32_t mToldFailures = 0;
    std::shared_ptr<ZRComment> mSuspendingComment;
    std::optional<std::string> mRepliedNickName;
    KMPagedListControls mControls;
};
