#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/recording/KMCampaignThemesPanel.h"
#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITextView.h"
#include "widgets/text/MyUITextView.h"
#include "widgets/text/ZRFaceKeyboard.h"

namespace pf {
class Dictionary;
class UIButton;
class UIImageView;
class UILabel;
} // namespace pf
class ShareButton;
class ZRLeaveQuestion;
class UIPlaceHolderTextView;

// The publish step of the recording road over the road's result {"url", "frame", "image"}: the cover (which plays
// the movie), a title of at most 40 UTF-16 units with faces and a campaign theme, the two share targets, and the
// publish button. Publishing hands the movie, the title without its leading and trailing spaces, the cover's whole
// second and the chosen share platforms to the signed-in user's transfer queue; only once the queue took the movie
// does the screen dismiss the road, announce "ZRMyVideoDidPublishNotification" and mark the camera's help as seen.
// Back with a title typed asks first: "Don't publish" goes back without it, "Publish" publishes, "Cancel" (and
// Escape) stays with the title. Main thread only.
class ZRActivityInputViewController : public ZRViewController,
                                      public MyUITextViewDelegate,
                                      public ZRFaceKeyboardDelegate,
                                      public KMCampaignThemesPanelDelegate,
                                      public pf::UITextViewDelegate {
public:
    static constexpr std::size_t kMaxTitleLength = 40;
    static constexpr double kLengthCheckDelay = 0.01;
    static constexpr pf::CGFloat kFaceKeyboardHeight = 216;
    static constexpr int kPortraitOrientations = 2;
    static constexpr const char* kSinaWeiboPlatform = "sinaweibo";
    static constexpr const char* kZozirovWeiboPlatform = "qqweibo";
    static constexpr const char* kDidPublishNotification = "ZRMyVideoDidPublishNotification";
    static constexpr const char* kCameraHelpDisplayedKey = "KMCameraHelpDisplayed";

    static std::shared_ptr<ZRActivityInputViewController> createWithMovieInfo(const std::shared_ptr<pf::Dictionary>& info);
    bool initWithMovieInfo(const std::shared_ptr<pf::Dictionary>& info);
    ~ZRActivityInputViewController() override;

    // The campaign theme given by the caller: a new, non-empty one becomes the title "#theme#"; the cursor goes to
    // the start. The same theme again changes nothing. Set before the view loads, it takes effect when it loads.
    void setCampaignTitle(const std::optional<std::string>& title);
    const std::optional<std::string>& campaignTitle() const { return mCampaignTitle; }
    // The title followed by the text, cut to its first 40 units without splitting a character.
    void appendText(const std::string& text);

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;
    bool prefersStatusBarHidden() const override { return true; }

    // ---- actions
    void onPlay();
    void faceKeyboardShowUp();
    void hideFaceKeyboard();
    void backgroundTap();
    void onTheme();
    void onShareButtonClick(ShareButton& sender);
    void onPublish();
    // Back: asks first while a title is typed (other than the campaign's theme the screen began with).
    void onBack();
    // Cuts a title longer than 40 units to its first 40 (whole characters).
    void calculateTextLength();

    // The text cut to its first `limit` UTF-16 units; a character that does not fit whole goes.
    static std::string cutToLength(const std::string& text, std::size_t limit);
    // The text without the spaces (U+0020 only) at both ends.
    static std::string trimSpaces(const std::string& text);

    // ---- delegates
    void faceKeyboardDidChooseFace(uint32_t index) override;
    void faceKeyboardDidBackspace() override;
    void faceKeyboardDidSend() override {}
    bool textViewShouldChangeTextInRange(pf::UITextView& textView, pf::Range range, const std::string& text) override;
    void textViewDidChange(pf::UITextView& textView) override;
    void MyUITextViewConfirmText() override { onPublish(); }
    void campaignThemesPanelDidSelectThemeWithTitle(KMCampaignThemesPanel& panel, const std::string& title) override;
    void campaignThemesPanelDidDismiss(KMCampaignThemesPanel& panel) override;

    // ---- state and views
    const std::shared_ptr<pf::Dictionary>& videoInfo() const { return mVideoInfo; }
    bool isFaceKeyboardDisplayed() const { return mFacekeyboardDisplayed; }
    KMCampaignThemesPanel* campaignThemesPanel() const { return mCampaignThemesPanel.get(); }
    UIPlaceHolderTextView* textView() const { return mTextView.get(); }
    ShareButton* sinaWeiboButton() const { return mSinaWeiBoButton.get(); }
    ShareButton* zozirovWeiboButton() const { return mZozirovWeiBoButton.get(); }
    pf::UIButton* publishButton() const { return mPublishButton.get(); }
    pf::UIButton* playButton() const { return mPlayButton.get(); }
    pf::UIButton* faceButton() const { return mFaceButton.get(); }
    pf::UIButton* themeButton() const { return mThemeButton.get(); }
    pf::UIButton* backButton() const { return mBackButton.get(); }
    pf::UIView* contentView() const { return mContentView.get(); }
    ZRFaceKeyboard* faceKeyboard() const { return mFaceKeyboard.get(); }

    const char* className() const override { return "ZRActivityInputViewController"; }

private:
    std::shared_ptr<ZRActivityInputViewController> me();
    std::shared_ptr<pf::UIButton> makeButton(pf::CGRect frame, void (ZRActivityInputViewController::*action)());
    // The title text (empty without the views) and its replacement.
    std::string titleText() const;
    void setTitleText(const std::string& text);
    void showCampaignTitle();
    void moveFaceKeyboard(bool up);
    ShareButton* buttonOfPlatform(const std::string& platform) const;

    std::shared_ptr<pf::Dictionary> mVideoInfo;
    std::optional<std::string> mCampaignTitle;
    bool mFacekeyboardDisplayed = false;
    bool mWantsFirstResponder = false;
    bool mPublished = false;
    std::shared_ptr<KMCampaignThemesPanel> mCampaignThemesPanel;
    std::shared_ptr<ZRLeaveQuestion> mLeaveQuestion;

    std::shared_ptr<pf::UIButton> mBackButton;
    std::shared_ptr<pf::UILabel> mTitleLabel;
    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<pf::UIView> mMovieStrip;
    std::shared_ptr<pf::UIButton> mPlayButton;
    std::shared_ptr<UIPlaceHolderTextView> mTextView;
    std::shared_ptr<pf::UIButton> mFaceButton;
    std::shared_ptr<pf::UIButton> mThemeButton;
    std::shared_ptr<pf::UIView> mShareView;
    std::shared_ptr<pf::UILabel> mPromptLabel;
    std::shared_ptr<pf::UIView> mShareBox;
    std::shared_ptr<ShareButton> mSinaWeiBoButton;
    std::shared_ptr<ShareButton> mZozirovWeiBoButton;
    std::shared_ptr<pf::UIButton> mPublishButton;
    std::shared_ptr<ZRFaceKeyboard> mFaceKeyboard;
};
