#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/recording/ZREffectPickerView.h"
#include "app/recording/ZREffectTypePickerView.h"
#include "app/recording/ZRMusicPickerController.h"
#include "app/shell/ZRViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIAlertView.h"

namespace pf {
class Bundle;
class Dictionary;
class UIActivityIndicatorView;
class UIButton;
class UIImageView;
class UIView;
} // namespace pf

class GLXImageContext;
class GLXImageView;
class ZREffectChain;
class ZRLeaveQuestion;

// The effects step of the recording road, after the camera or the cutting screen, and the first step of a resumed
// draft. It shows the recorded movie in a square, lets the user choose one effect of each kind (light, mask, words,
// colour filter) and a background music, previews the result live (ZREffectChain, on a GL context of its own) and
// on "next" has it rendered into "mixed.mp4" of the camera's "tmp" directory, which the cover screen takes. A
// render that finished is reused until an effect or the music changes. An effect whose media the bundle lacks is
// not taken: a toast names it ("EFFECT_MISSING") and the strip goes back to the effect in use. A choice ends in its
// preview or in a toast: an effect whose media do not open ("EFFECT_LOAD_FAILED"), a preview or render that cannot be
// made ("PREVIEW_FAILED"). While a preview loads, every control stays touchable; only "next"'s render covers them.
//
// "Save" keeps the unfiltered movie as a draft of the signed-in user: a copy N.mp4 and a 100 x 100 picture N.png in
// the draft directory and an entry appended to its "draft.plist", written last. A save that cannot be completed
// removes what it wrote, leaves the list as it was, says "SAVE_DRAFT_FAILED" and keeps the road up, so the recording
// can still be saved or published; a list that exists but does not read as an array is never replaced. A resumed
// draft (its movie already in the draft directory) writes nothing.
//
// Back with an effect or a music chosen asks first ("EFFECTS_KEEP_PROMPT"): "Don't keep" goes back without them,
// "Keep" (and Escape) stays.
//
// Going to the background pauses the preview and coming back continues it. When the screen goes, the chain is torn
// down on its GL thread and the source movie is deleted if it lies below the camera directory. Main thread only.
class ZRVideoFilterViewController : public ZRViewController,
                                    public ZREffectTypePickerViewDelegate,
                                    public ZREffectPickerViewDelegate,
                                    public ZRMusicPickerControllerDelegate,
                                    public pf::UIAlertViewDelegate {
public:
    static constexpr int kNumberOfTypes = 4;
    static constexpr int kTypeLight = 0;
    static constexpr int kTypeMask = 1;
    static constexpr int kTypeWord = 2;
    static constexpr int kTypeFilter = 3;
    static constexpr long kSaveDraftAlertTag = 2;
    static constexpr const char* kWorkDirectoryName = "tmp";
    static constexpr const char* kMixedMovieName = "mixed.mp4";

    static std::shared_ptr<ZRVideoFilterViewController> createWithPath(const std::string& moviePath);
    // The work directory emptied, the GL context and chain made, the application's background and foreground
    // notifications observed.
    bool initWithPath(const std::string& moviePath);
    ~ZRVideoFilterViewController() override;

    // The titles of a kind's effects (index 0: none) in the app's language, and the names of their thumbnails.
    static std::vector<std::string> effectTitles(int type);
    // Each effect name in the bundle's string table, through its key; a name without a key, or whose key the table
    // lacks, as it stands.
    static std::vector<std::string> localizedTitles(const std::vector<std::string>& names, const pf::Bundle& bundle);
    static std::vector<std::string> effectImageNames(int type);

    void loadView() override;
    // Ambient sound.
    void viewWillAppear(bool animated) override;
    // Starts the preview.
    void viewDidAppear(bool animated) override;
    // Stops a preview.
    void viewWillDisappear(bool animated) override;
    // The views go; the GL view, an end node of the chain's graph, stays with the chain.
    void releaseUI() override;
    // The chain torn down (waiting for its GL thread), the context invalidated, the source movie deleted when it
    // lies below the camera directory, the observers removed.
    void releaseOthers() override;

    // ---- choosing
    void updateEffectPicker();
    bool effectTypePickerViewShouldSelectFilterTypeAtIndex(ZREffectTypePickerView& picker, unsigned index) override;
    void effectPickerViewDidSelectEffectAtIndex(ZREffectPickerView& picker, unsigned index) override;
    void musicPickerControllerDidFinishPickingWithInfo(ZRMusicPickerController& picker,
                                                       const std::shared_ptr<pf::Dictionary>& info) override;

    // ---- buttons
    void onMusic();
    void onPlay();
    void onNextStep();
    void onSave();
    // Back: asks first while an effect or a music is chosen.
    void onBack();
    void alertViewClickedButtonAtIndex(pf::UIAlertView& alert, long buttonIndex) override;
    // Solo ambient sound, then the cover screen with the mixed movie.
    void navigateToNextPage();

    // Keeps the source movie as a draft; false (nothing left behind, the list untouched) when that fails. A resumed
    // draft writes nothing and answers true.
    bool saveDraft();

    // ---- what the screen holds (tests)
    const std::string& sourceMoviePath() const { return mSourceMoviePath; }
    const std::string& targetDirectory() const { return mTargetDirectory; }
    const std::string& mixedMoviePath() const { return mMixedMoviePath; }
    int selectedType() const { return mSelectedType; }
    unsigned selectedEffect(int type) const;
    const std::shared_ptr<pf::Dictionary>& musicInfo() const { return mMusicInfo; }
    bool maskUsed() const;
    const std::shared_ptr<ZREffectChain>& chain() const { return mChain; }
    const std::shared_ptr<GLXImageContext>& context() const { return mContext; }
    pf::UIButton* backButton() const { return mBackButton.get(); }
    pf::UIButton* saveButton() const { return mSaveButton.get(); }
    pf::UIButton* nextButton() const { return mNextButton.get(); }
    pf::UIButton* playButton() const { return mPlayButton.get(); }
    pf::UIButton* musicButton() const { return mMusicButton.get(); }
    pf::UIImageView* snapshotView() const { return mSnapshotView.get(); }
    GLXImageView* playerView() const { return mPlayerView.get(); }
    ZREffectTypePickerView* typePickerView() const { return mTypePickerView.get(); }
    ZREffectPickerView* effectPickerView() const { return mEffectPickerView.get(); }
    pf::UIView* blockView() const { return mBlockView.get(); }
    pf::UIActivityIndicatorView* loadingIndicatorView() const { return mLoadingIndicatorView.get(); }

    bool prefersStatusBarHidden() const override { return true; }
    const char* className() const override { return "ZRVideoFilterViewController"; }

private:
    // The busy cover over the content while the render for the next step runs.
    void showBusyCover();
    // The loading mark over the preview while the picture is slow to show a choice; it takes no touches.
    void showLoadingMark();
    // Both go.
    void stopBusyAnimation();
    // A toast naming the effect that could not be shown (kind -1: the preview or the render as a whole).
    void sayLoadFailed(int kind, int index);
    void removeMixedMovie();
    // A picture of the mixed movie when there is one, else of the source.
    void showSnapshot();

    std::string mSourceMoviePath;
    std::string mTargetDirectory;
    std::string mMixedMoviePath;
    int mSelectedType = kTypeLight;
    std::array<unsigned, kNumberOfTypes> mSelectedEffects{};
    std::array<pf::CGPoint, kNumberOfTypes> mEffectPickerOffsets{};
    std::shared_ptr<pf::Dictionary> mMusicInfo;
    std::shared_ptr<ZRLeaveQuestion> mLeaveQuestion;
    std::shared_ptr<GLXImageContext> mContext;
    std::shared_ptr<ZREffectChain> mChain;
    bool mTornDown = false;

    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<pf::UIButton> mBackButton;
    std::shared_ptr<pf::UIButton> mSaveButton;
    std::shared_ptr<pf::UIButton> mNextButton;
    std::shared_ptr<pf::UIImageView> mSnapshotView;
    std::shared_ptr<pf::UIButton> mPlayButton;
    std::shared_ptr<GLXImageView> mPlayerView;
    std::shared_ptr<ZREffectTypePickerView> mTypePickerView;
    std::shared_ptr<pf::UIView> mSeparatorView;
    std::shared_ptr<pf::UIButton> mMusicButton;
    std::shared_ptr<ZREffectPickerView> mEffectPickerView;
    std::shared_ptr<pf::UIView> mBlockView;
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityIndicatorView;
    std::shared_ptr<pf::UIActivityIndicatorView> mLoadingIndicatorView;
};
