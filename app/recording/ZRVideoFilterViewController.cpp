/*
 * Lets the user put light, mask, word and filter effects and music on a square movie, then go on
 * to choosing a cover or keep the movie as a draft. Choices from the two pickers and the music
 * screen are stored here and handed to an effect chain, which answers through callbacks that
 * switch between snapshot and live preview, show busy marks and push the next screen. One flag on
 * the chain tells a preview run from the run that leads on to the cover screen. The mixed movie in
 * the work directory belongs to the current choices, so a change of effect or music deletes it.
 * Views can be released and loaded again while chain, choices and scroll positions stay.
 */
#include "app/recording/ZRVideoFilterViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZREffectChain.h"
#include "app/recording/ZRRecordingButtons.h"
#include "app/recording/ZRVideoCoverViewController.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRLeaveQuestion.h"
#include "core/chat/ChatVideoTransfer.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRDraft.h"
#include "core/services/ZRCoreServices.h"
#include "media/capture/ZRVideoCamera.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageView.h"
#include "platform/av/core/AVAudioSession.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/UtilFunctions+Views.h"
#include "widgets/image/UIImage+Resizing.h"
#include "widgets/util/UtilFunctions.h"

namespace {

// Besides the bar it sets the side of the square buttons in it and the top edge of the snapshot
// and the preview, so changing it moves the whole layout.
constexpr pf::CGFloat kBarHeight = 44;
constexpr pf::CGFloat kDraftPictureSide = 100;

// The position of a title is the effect's index: it is what the picker reports, what the chain
// receives and what names the thumbnail, so reordering a row changes the meaning of stored
// choices. Index 0 of each row is the entry for no effect. A type outside the table gives an empty
// list instead of reading past the array.
const std::vector<std::string>& titlesOf(int type) {
    static const std::vector<std::string> kTitles[ZRVideoFilterViewController::kNumberOfTypes] = {
        {"无光影", "旧时光斑", "星尘", "夜巴黎", "时尚", "旧时光", "光照", "闪耀色"},
        {"无蒙版", "方格", "曲线", "彩条", "百页窗", "缤纷"},
        {"无文字", "杂志风", "手写体", "趣味", "多彩", "动感", "时尚", "飞扬"},
        {"原图", "微光", "绿色森林", "甜美日系", "文艺蓝调", "暖阳", "好莱坞", "青素", "清凉"},
    };
    static const std::vector<std::string> kNone;
    return type >= 0 && type < ZRVideoFilterViewController::kNumberOfTypes ? kTitles[type] : kNone;
}

// The string-table key of each effect's name: the names above stay the effects' data, and a name shows in the
// app's language through its key (as it stands when it has no key or the table lacks the key).
const char* nameKey(const std::string& name) {
    // Keyed by name and not by type and index, so a name used by two kinds, such as 时尚, shares one
    // translation, and the three "none" entries share EFFECT_NONE. A title added above without an
    // entry here shows untranslated.
    static const std::map<std::string, const char*, std::less<>> kKeys = {
        {"无光影", "EFFECT_NONE"},         {"旧时光斑", "EFFECT_OLD_SPOTS"},   {"星尘", "EFFECT_STARDUST"},
        {"夜巴黎", "EFFECT_PARIS_NIGHT"},  {"时尚", "EFFECT_FASHION"},       {"旧时光", "EFFECT_OLD_TIMES"},
        {"光照", "EFFECT_SUNLIGHT"},       {"闪耀色", "EFFECT_SPARKLE"},     {"无蒙版", "EFFECT_NONE"},
        {"方格", "EFFECT_CHECKS"},         {"曲线", "EFFECT_CURVES"},        {"彩条", "EFFECT_STRIPES"},
        {"百页窗", "EFFECT_BLINDS"},       {"缤纷", "EFFECT_CONFETTI"},      {"无文字", "EFFECT_NONE"},
        {"杂志风", "EFFECT_MAGAZINE"},     {"手写体", "EFFECT_HANDWRITING"}, {"趣味", "EFFECT_FUN"},
        {"多彩", "EFFECT_COLOURFUL"},      {"动感", "EFFECT_DYNAMIC"},       {"飞扬", "EFFECT_SOARING"},
        {"原图", "EFFECT_ORIGINAL"},       {"微光", "EFFECT_GLOW"},          {"绿色森林", "EFFECT_FOREST"},
        {"甜美日系", "EFFECT_SWEET"},      {"文艺蓝调", "EFFECT_BLUES"},     {"暖阳", "EFFECT_WARM_SUN"},
        {"好莱坞", "EFFECT_HOLLYWOOD"},    {"青素", "EFFECT_JADE"},          {"清凉", "EFFECT_COOL"},
    };
    auto found = kKeys.find(name);
    return found == kKeys.end() ? nullptr : found->second;
}

// Indexed by the same type numbers as the title rows, so both tables have to keep the same order.
constexpr const char* kThumbnailFolders[ZRVideoFilterViewController::kNumberOfTypes] = {"light", "mask", "word",
                                                                                        "filter"};

// Whether the path names something inside the directory (at any depth), by its components: "/a/camera2/x" is not
// below "/a/camera".
bool liesBelow(const std::string& path, std::string directory) {
    // Trailing slashes go so that the character after the prefix can be tested as the separator; a
    // lone "/" is kept and then matches no path in the tests below.
    while (directory.size() > 1 && directory.back() == '/') {
        directory.pop_back();
    }
    // An equal path or one that only adds a slash is not inside. Passing this test also means the
    // path has at least three characters, which the look at its last three below relies on.
    if (directory.empty() || path.size() <= directory.size() + 1) {
        return false;
    }
    // The prefix alone would accept a neighbour: for "/a/camera" the path "/a/camera2/x" has "2"
    // where the slash must be. A ".." component could climb out again, so such a path is refused
    // without being resolved.
    return path.compare(0, directory.size(), directory) == 0 && path[directory.size()] == '/' &&
           path.find("/../") == std::string::npos && path.compare(path.size() - 3, 3, "/..") != 0;
}

void logLine(const std::string& line) {
    std::fprintf(stderr, "ZRVideoFilterViewController: %s\n", line.c_str());
}

} // namespace

// The object has to be owned by a shared pointer before it is initialised, because initWithPath
// takes weak references to itself through selfRef(). A failed initialisation yields null.
std::shared_ptr<ZRVideoFilterViewController> ZRVideoFilterViewController::createWithPath(const std::string& moviePath) {
    auto screen = std::make_shared<ZRVideoFilterViewController>();
    if (!screen->initWithPath(moviePath)) {
        return nullptr;
    }
    return screen;
}

// Builds everything that does not need views: paths, an emptied work directory, the GL context,
// the chain with its callbacks and the observers. Trouble with the directory is logged and does
// not fail the call; only the base initialisation does.
bool ZRVideoFilterViewController::initWithPath(const std::string& moviePath) {
    if (!initForFullScreenLayout()) {
        return false;
    }
    mSourceMoviePath = moviePath;
    mTargetDirectory = pf::FileUtil::join(ZRVideoCamera::cacheDirectory(), kWorkDirectoryName);
    mMixedMoviePath = pf::FileUtil::join(mTargetDirectory, kMixedMovieName);
    std::string error;
    // The work directory has a fixed name, so a mixed movie left by an earlier screen would
    // otherwise be taken by showSnapshot() for the result of this one.
    if (pf::FileUtil::exists(mTargetDirectory) && !pf::FileUtil::remove(mTargetDirectory, &error)) {
        logLine(error);
    }
    if (!pf::FileUtil::createDirectories(mTargetDirectory, &error)) {
        logLine(error);
    }

    mContext = GLXImageContext::create(pf::CGSizeMake(ZREffectChain::kRenderSize, ZREffectChain::kRenderSize), 1.0);
    mChain = std::make_shared<ZREffectChain>(mContext, mSourceMoviePath, mTargetDirectory);
    // The screen owns the chain and the chain owns these callbacks; a strong reference in them
    // would close a cycle and neither would be destroyed.
    std::weak_ptr<ZRVideoFilterViewController> weak =
        std::static_pointer_cast<ZRVideoFilterViewController>(selfRef());
    ZREffectChain::Callbacks callbacks;
    // The views are null after releaseUI() while the chain lives on, so the callbacks that touch a
    // view test it as well as the screen.
    callbacks.setPlayButtonHidden = [weak](bool hidden) {
        auto screen = weak.lock();
        if (!screen || !screen->mPlayButton) {
            return;
        }
        screen->mPlayButton->setHidden(hidden);
        // The button lies on the snapshot: it shows again over the picture, not under a stopped preview.
        if (!hidden && screen->mPlayerView) {
            screen->mPlayerView->setHidden(true);
        }
    };
    callbacks.showBusyCover = [weak] {
        if (auto screen = weak.lock()) screen->showBusyCover();
    };
    callbacks.showLoading = [weak] {
        if (auto screen = weak.lock()) screen->showLoadingMark();
    };
    callbacks.stopBusyAnimation = [weak] {
        if (auto screen = weak.lock()) screen->stopBusyAnimation();
    };
    callbacks.loadDidFail = [weak](int kind, int index) {
        if (auto screen = weak.lock()) screen->sayLoadFailed(kind, index);
    };
    callbacks.showView = [weak] {
        auto screen = weak.lock();
        // The preview has the same frame as the snapshot and lies above it, so unhiding it covers
        // both the picture and the play button.
        if (screen && screen->mPlayerView) {
            screen->mPlayerView->setHidden(false);
        }
    };
    callbacks.showSnapshot = [weak](std::shared_ptr<const pf::UIImage> image) {
        auto screen = weak.lock();
        if (screen && screen->mSnapshotView) {
            screen->mSnapshotView->setImage(std::move(image));
        }
    };
    callbacks.navigateToNextPage = [weak] {
        if (auto screen = weak.lock()) screen->navigateToNextPage();
    };
    mChain->setCallbacks(std::move(callbacks));

    auto& center = pf::NotificationCenter::defaultCenter();
    // Taken as the UIViewController base on purpose: releaseOthers() removes the observer by the
    // address of that base, and with several base classes another cast could give a different
    // address.
    std::weak_ptr<const void> observer = std::static_pointer_cast<const pf::UIViewController>(selfRef());
    // The chain is paused while the app is in the background and continued on return. Both
    // handlers test the chain, which is null once releaseOthers() has run.
    center.addObserver(observer, pf::UIApplicationDidEnterBackgroundNotification, nullptr,
                       [weak](const pf::Notification&) {
                           auto screen = weak.lock();
                           if (screen && screen->mChain) screen->mChain->pauseProcessing();
                       });
    center.addObserver(observer, pf::UIApplicationWillEnterForegroundNotification, nullptr,
                       [weak](const pf::Notification&) {
                           auto screen = weak.lock();
                           if (screen && screen->mChain) screen->mChain->continueProcessing();
                       });
    return true;
}

ZRVideoFilterViewController::~ZRVideoFilterViewController() {
    // The chain first: its graph holds the GL view until it is torn down.
    ZRVideoFilterViewController::releaseOthers();
    // Called with the class name, as in the call before it, since virtual dispatch in a destructor
    // does not reach derived classes anyway. It detaches the GL view but keeps the pointer, which
    // is dropped separately afterwards.
    ZRVideoFilterViewController::releaseUI();
    mPlayerView.reset();
}

std::vector<std::string> ZRVideoFilterViewController::effectTitles(int type) {
    return localizedTitles(titlesOf(type), *pf::Bundle::main());
}

// A name without a key is passed through as it is; with a key, the name itself goes along as the
// text to fall back on. The result keeps the order and length of the input, so effect indices stay
// valid.
std::vector<std::string> ZRVideoFilterViewController::localizedTitles(const std::vector<std::string>& names,
                                                                      const pf::Bundle& bundle) {
    std::vector<std::string> titles;
    titles.reserve(names.size());
    for (const auto& name : names) {
        const char* key = nameKey(name);
        titles.push_back(key ? bundle.localizedString(key, name) : name);
    }
    return titles;
}

// Type 0 and index 2 give "camera/effectPicker/light/2.png". For a type out of range the title
// list is empty, so the loop does not run and the folder table is not read.
std::vector<std::string> ZRVideoFilterViewController::effectImageNames(int type) {
    std::vector<std::string> names;
    const size_t count = titlesOf(type).size();
    for (size_t i = 0; i < count; ++i) {
        names.push_back(std::string("camera/effectPicker/") + kThumbnailFolders[type] + "/" + std::to_string(i) +
                        ".png");
    }
    return names;
}

// A type out of range reads as 0, the same answer as a kind with no effect chosen.
unsigned ZRVideoFilterViewController::selectedEffect(int type) const {
    return type >= 0 && type < kNumberOfTypes ? mSelectedEffects[size_t(type)] : 0;
}

bool ZRVideoFilterViewController::maskUsed() const {
    return mChain && mChain->maskUsed();
}

void ZRVideoFilterViewController::loadView() {
    ZRViewController::loadView();
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat H = gScreenBounds.size.height;
    const pf::CGFloat J = std::floor(W + kBarHeight);
    const pf::CGFloat I = H > 480 ? 44 : 30;
    auto self = std::static_pointer_cast<ZRVideoFilterViewController>(selfRef());
    std::weak_ptr<ZRVideoFilterViewController> weak = self;
    // Turns a member function into a control handler that holds the screen weakly; a button kept
    // by the screen would otherwise keep the screen alive through its own handler.
    auto action = [weak](void (ZRVideoFilterViewController::*method)()) {
        return [weak, method](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) ((*screen).*method)();
        };
    };

    mContentView = pf::UIView::create(gScreenBounds);
    mContentView->setBackgroundColor(gColorBackground);
    mWrapperView->addSubview(mContentView);

    // The arrow alone: a title beside it would not fit in the 44-point square and show cut off.
    mBackButton = ZRRecordingButtons::back(pf::CGRectMake(0, 0, kBarHeight, kBarHeight), weak,
                                           action(&ZRVideoFilterViewController::onBack));
    mContentView->addSubview(mBackButton);

    // During a chat transfer no save button is made and mSaveButton stays null, which leaves no
    // way to the draft alert.
    if (!ChatVideoTransfer::shareTransfer()->isTransfer()) {
        mSaveButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        mSaveButton->setFrame(pf::CGRectMake(138, 0, kBarHeight, kBarHeight));
        mSaveButton->setImage(pf::UIImage::imageNamed("camera/video_icon_save_1.png"), pf::UIControlStateNormal);
        mSaveButton->setImage(pf::UIImage::imageNamed("camera/video_icon_save_2.png"), pf::UIControlStateHighlighted);
        mSaveButton->addTarget(weak, action(&ZRVideoFilterViewController::onSave), pf::UIControlEventTouchUpInside);
        mContentView->addSubview(mSaveButton);
    }

    mNextButton = ZRRecordingButtons::next(W, kBarHeight, pf::localizedString("NEXT_STEP"), weak,
                                           action(&ZRVideoFilterViewController::onNextStep));
    mContentView->addSubview(mNextButton);

    mSnapshotView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, kBarHeight, W, W));
    mSnapshotView->setBackgroundColor(pf::UIColor::grayColor());
    // The play button is a child of this image view, and image views do not pass touches to their
    // children unless this is switched on.
    mSnapshotView->setUserInteractionEnabled(true);
    mContentView->addSubview(mSnapshotView);
    showSnapshot();

    mPlayButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mPlayButton->setFrame(pf::CGRectMake(0, 0, W, W));
    mPlayButton->setImage(pf::UIImage::imageNamed("user_center/video_btn_play_1.png"), pf::UIControlStateNormal);
    mPlayButton->setShowsTouchWhenHighlighted(false);
    mPlayButton->addTarget(weak, action(&ZRVideoFilterViewController::onPlay), pf::UIControlEventTouchUpInside);
    mSnapshotView->addSubview(mPlayButton);

    // The GL view is an end node of the chain's graph: made once, it lives as long as the chain.
    if (!mPlayerView) {
        mPlayerView = pf::UIView::create<GLXImageView>(pf::CGRectMake(0, kBarHeight, W, W));
        mPlayerView->setBackgroundColor(pf::UIColor::grayColor());
        mPlayerView->setHidden(true);
    }
    // Added after the snapshot and therefore above it. On a reload this is the view kept from
    // before, put into the new content view.
    mContentView->addSubview(mPlayerView);
    if (mChain) {
        mChain->setView(mPlayerView);
    }

    // The kinds' row runs from beside the music button to 10 points from the right edge: room for each title
    // with space on both sides.
    mTypePickerView = pf::UIView::create<ZREffectTypePickerView>(pf::CGRectMake(50, J, W - 60, I));
    mTypePickerView->setDelegate(std::static_pointer_cast<ZREffectTypePickerViewDelegate>(self));
    // setChecked() acts on the selected entry, so each kind is selected in turn to restore its
    // mark; the kind in use is selected again after the loop.
    for (int type = 0; type < kNumberOfTypes; ++type) {
        mTypePickerView->updateSelectedIndex(unsigned(type));
        mTypePickerView->setChecked(mSelectedEffects[size_t(type)] != 0);
    }
    mTypePickerView->updateSelectedIndex(unsigned(mSelectedType));
    mContentView->addSubview(mTypePickerView);

    // A screen at most 480 points high gets a row of 30 points instead of 44 and no separator,
    // leaving more height to the strip.
    if (H > 480) {
        mSeparatorView = pf::UIView::create(pf::CGRectMake(0, J + I, W, 1));
        mSeparatorView->setBackgroundColor(pf::UIColor::colorWithRed(49 / 255.0, 49 / 255.0, 49 / 255.0, 1));
        mContentView->addSubview(mSeparatorView);
    }

    mMusicButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mMusicButton->setFrame(pf::CGRectMake(10, J, 30, 30));
    mMusicButton->setImage(pf::UIImage::imageNamed("camera/effectPicker/video_btn_music_1.png"),
                           pf::UIControlStateNormal);
    mMusicButton->setImage(pf::UIImage::imageNamed("camera/effectPicker/video_btn_music_2.png"),
                           pf::UIControlStateHighlighted);
    mMusicButton->setShowsTouchWhenHighlighted(false);
    mMusicButton->addTarget(weak, action(&ZRVideoFilterViewController::onMusic), pf::UIControlEventTouchUpInside);
    mContentView->addSubview(mMusicButton);

    mEffectPickerView = pf::UIView::create<ZREffectPickerView>(
        pf::CGRectMake(0, J + I + 2, W, std::floor(H - J) - I - 4));
    mEffectPickerView->setDelegate(std::static_pointer_cast<ZREffectPickerViewDelegate>(self));
    mEffectPickerView->setEnabled(true);
    mContentView->addSubview(mEffectPickerView);
    updateEffectPicker();
}

// Drops the views but not the choices, the chain or the GL view, which the chain's graph still
// uses. Safe to repeat, as the views are tested before use.
void ZRVideoFilterViewController::releaseUI() {
    // The scroll position has to be read before the strip goes; updateEffectPicker() puts it back
    // on the next load.
    if (mEffectPickerView) {
        mEffectPickerOffsets[size_t(mSelectedType)] = mEffectPickerView->contentOffset();
    }
    // The content view is dropped below while this view is kept, so it must leave the hierarchy
    // first.
    if (mPlayerView) {
        mPlayerView->removeFromSuperview();
    }
    mContentView.reset();
    mBackButton.reset();
    mSaveButton.reset();
    mNextButton.reset();
    mSnapshotView.reset();
    mPlayButton.reset();
    mTypePickerView.reset();
    mSeparatorView.reset();
    mMusicButton.reset();
    mEffectPickerView.reset();
    mBlockView.reset();
    mActivityIndicatorView.reset();
    mLoadingIndicatorView.reset();
    ZRViewController::releaseUI();
}

void ZRVideoFilterViewController::releaseOthers() {
    // The destructor calls this method again, so the flag limits the teardown to one pass; the
    // base call at the end runs each time.
    if (!mTornDown) {
        mTornDown = true;
        // Must be the same base address under which initWithPath() registered the observer,
        // otherwise nothing would be removed.
        pf::NotificationCenter::defaultCenter().removeObserver(
            static_cast<const void*>(static_cast<const pf::UIViewController*>(this)));
        // The chain is torn down while its GL context is still valid; the context is invalidated
        // after that, and both are released last.
        if (mChain) {
            mChain->tearDown();
            mChain->setCallbacks({});
        }
        if (mContext) {
            mContext->invalidate();
        }
        mChain.reset();
        mContext.reset();
        // The camera's joined movie (or the import's copy) is gone once this step goes; a draft's movie stays.
        if (liesBelow(mSourceMoviePath, ZRVideoCamera::cacheDirectory()) &&
            pf::FileUtil::isRegularFile(mSourceMoviePath)) {
            std::string error;
            if (!pf::FileUtil::remove(mSourceMoviePath, &error)) {
                logLine(error);
            }
        }
        mMusicInfo.reset();
    }
    // Outside the flag's block, so the base class gets the call even when this screen's part was
    // done before.
    ZRViewController::releaseOthers();
}

void ZRVideoFilterViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    // Set on each appearance, because navigateToNextPage() changes the category when it leaves for
    // the cover screen.
    pf::AVAudioSession::sharedInstance().setCategory(pf::AVAudioSessionCategoryAmbient);
}

void ZRVideoFilterViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (mChain) {
        // onNextStep() switches preview off, so a return from the cover screen has to switch it on
        // again before processing starts.
        mChain->setPreview(true);
        mChain->startProcessing();
    }
}

void ZRVideoFilterViewController::viewWillDisappear(bool animated) {
    ZRViewController::viewWillDisappear(animated);
    // Stops a preview run only. A run begun by onNextStep() has preview off and is left to go on.
    if (mChain && mChain->preview()) {
        mChain->stopProcessing();
    }
}

// ---- choosing

void ZRVideoFilterViewController::updateEffectPicker() {
    // Fills the strip for the selected kind from the arrays that hold one scroll offset and one
    // choice per kind. Does nothing without views; loadView() calls it again.
    if (!mEffectPickerView) {
        return;
    }
    const auto titles = effectTitles(mSelectedType);
    mEffectPickerView->setTitlesImageNames(titles, effectImageNames(mSelectedType), unsigned(titles.size()));
    mEffectPickerView->setContentOffset(mEffectPickerOffsets[size_t(mSelectedType)]);
    mEffectPickerView->setSelectedIndex(mSelectedEffects[size_t(mSelectedType)]);
}

bool ZRVideoFilterViewController::effectTypePickerViewShouldSelectFilterTypeAtIndex(ZREffectTypePickerView&,
                                                                                    unsigned index) {
    if (index >= unsigned(kNumberOfTypes)) {
        return false;
    }
    // Stored under the old kind, so this has to happen before mSelectedType changes; afterwards
    // the offset would overwrite that of the new kind.
    if (mEffectPickerView) {
        mEffectPickerOffsets[size_t(mSelectedType)] = mEffectPickerView->contentOffset();
    }
    mSelectedType = int(index);
    updateEffectPicker();
    return true;
}

void ZRVideoFilterViewController::effectPickerViewDidSelectEffectAtIndex(ZREffectPickerView& picker, unsigned index) {
    // An effect whose media the app lacks would change nothing: the strip goes back to the effect in use and says so.
    if (index != 0 && ZREffectChain::resourcePath(mSelectedType, int(index), *pf::Bundle::main()).empty()) {
        // Only the picker has moved at this point: the stored choice and the mixed movie are
        // untouched, so setting the picker back is enough to undo the tap. Index 0 skips the
        // lookup, as "no effect" needs no media.
        const auto titles = effectTitles(mSelectedType);
        const std::string name = index < titles.size() ? titles[index] : std::to_string(index);
        KXToastView::sharedInstance()->showTitle(
            pf::stringWithFormat(pf::localizedString("EFFECT_MISSING").c_str(), name));
        picker.setSelectedIndex(mSelectedEffects[size_t(mSelectedType)]);
        return;
    }
    // Replaces the choice of the current kind alone; the other three stay, so one effect of each
    // kind can be combined. The mark on the kind's title shows whether its choice differs from 0.
    mSelectedEffects[size_t(mSelectedType)] = index;
    if (mTypePickerView) {
        mTypePickerView->setChecked(index != 0);
    }
    // The file was mixed from the previous choice and would otherwise still be shown by
    // showSnapshot() as the current result.
    removeMixedMovie();
    if (mChain) {
        // The whole set is passed each time, not the change: with light 2 chosen and filter 5 just
        // tapped, the chain gets light 2, mask 0, word 0, filter 5.
        mChain->setChoice({.light = int(mSelectedEffects[kTypeLight]),
                           .mask = int(mSelectedEffects[kTypeMask]),
                           .word = int(mSelectedEffects[kTypeWord]),
                           .filter = int(mSelectedEffects[kTypeFilter])});
        mChain->startProcessing();
    }
}

// Opens the picker with the music in use, in a navigation controller of its own over the current
// one. Without a picker or a navigation controller nothing happens; the answer comes back through
// the delegate method below.
void ZRVideoFilterViewController::onMusic() {
    auto picker = ZRMusicPickerController::initWithInfo(mMusicInfo);
    auto* road = navigationController();
    if (!picker || !road) {
        return;
    }
    picker->setDelegate(std::static_pointer_cast<ZRMusicPickerControllerDelegate>(
        std::static_pointer_cast<ZRVideoFilterViewController>(selfRef())));
    road->presentViewController(pf::UINavigationController::createWithRootViewController(picker), true);
}

void ZRVideoFilterViewController::musicPickerControllerDidFinishPickingWithInfo(
    ZRMusicPickerController&, const std::shared_ptr<pf::Dictionary>& info) {
    // Null info means no music: the chain then gets an empty path, and onBack() no longer counts
    // music as a choice. Unlike a tap on an effect, this starts no processing itself.
    mMusicInfo = info;
    removeMixedMovie();
    if (mChain) {
        auto path = info ? info->stringForKey("path") : nullptr;
        mChain->setMusicPath(path ? path->utf8() : std::string());
    }
}

// ---- buttons

void ZRVideoFilterViewController::onPlay() {
    if (mChain) {
        mChain->setPreview(true);
        mChain->startProcessing();
    }
}

void ZRVideoFilterViewController::onNextStep() {
    // Starts the same processing with preview off; the cover screen is not pushed here but in
    // navigateToNextPage(), which the chain calls back.
    if (mChain) {
        mChain->setPreview(false);
        mChain->startProcessing();
    }
}

// Reached from the chain's callback, possibly after the user has moved on, so it acts only while
// this screen is on top.
void ZRVideoFilterViewController::navigateToNextPage() {
    auto* road = navigationController();
    // Once: a second "next" while the cover screen comes up pushes nothing more.
    if (!road || road->topViewController() != this) {
        return;
    }
    pf::AVAudioSession::sharedInstance().setCategory(pf::AVAudioSessionCategorySoloAmbient);
    // The cover screen works on the mixed movie, not the source, and is told whether a mask was
    // used. If it cannot be created, this screen stays.
    if (auto cover = ZRVideoCoverViewController::createWithPath(mMixedMoviePath, maskUsed())) {
        road->pushViewController(cover, true);
    }
}

void ZRVideoFilterViewController::onBack() {
    // Any music or any effect other than 0 counts as work that could be lost, and the answer is
    // passed on to the leave question.
    const bool chosen = mMusicInfo || std::any_of(mSelectedEffects.begin(), mSelectedEffects.end(),
                                                  [](unsigned effect) { return effect != 0; });
    // Made on the first use and kept in a member for later taps on back.
    if (!mLeaveQuestion) {
        mLeaveQuestion = ZRMakeLeaveQuestion(std::static_pointer_cast<ZRVideoFilterViewController>(selfRef()));
    }
    mLeaveQuestion->back(chosen, pf::localizedString("EFFECTS_KEEP_PROMPT"), pf::localizedString("DONT_KEEP"),
                         pf::localizedString("KEEP"), pf::localizedString("EFFECTS_KEEP_MESSAGE"));
}

void ZRVideoFilterViewController::onSave() {
    auto alert = pf::UIAlertView::createWithTitle(
        "", pf::localizedString("SAVE_DRAFT_PROMPT"),
        std::static_pointer_cast<pf::UIAlertViewDelegate>(
            std::static_pointer_cast<ZRVideoFilterViewController>(selfRef())),
        pf::localizedString("CANCEL"), {pf::localizedString("SAVE")});
    // The tag lets alertViewClickedButtonAtIndex() tell this alert from others that report to the
    // same delegate.
    alert->setTag(kSaveDraftAlertTag);
    alert->show();
}

void ZRVideoFilterViewController::alertViewClickedButtonAtIndex(pf::UIAlertView& alert, long buttonIndex) {
    // CANCEL is button 0 and SAVE, the first of the other titles, is button 1.
    if (alert.tag() != kSaveDraftAlertTag || buttonIndex != 1) {
        return;
    }
    // Kept alive through the road's dismissal.
    auto self = selfRef();
    if (!saveDraft()) {
        // The road stays: the recording can still be saved or published.
        alertWithTitle(pf::localizedString("SAVE_DRAFT_FAILED"));
        return;
    }
    alertWithTitle(pf::localizedString("SAVE_SUCCESS"));
    // Inside the recording's own navigation controller the save is reported so that it can finish;
    // under any other controller the cast gives null and the screen stays after the message.
    if (auto* road = dynamic_cast<ZRVideoPickerController*>(navigationController())) {
        road->draftDidSave();
    }
}


// Keeps the source movie, not the mixed one, so effects and music are not part of a draft. Writes
// a picture and a copy of the movie under one new key, then adds an entry to the list of drafts.
// Returns false when there is no draft directory or a step fails.
bool ZRVideoFilterViewController::saveDraft() {
    auto user = ZRCoreServices::currentUser();
    const std::string directory = user ? user->draftDirectory() : std::string();
    if (directory.empty()) {
        logLine("no draft directory");
        return false;
    }
    // The source of a resumed draft lies directly in the draft directory; saving it again would
    // add a second copy and a second list entry.
    if (pf::FileUtil::directoryOf(mSourceMoviePath) == directory) {
        return true; // a resumed draft is already kept
    }
    std::string error;
    // Something other than a directory under this name would make the creation below fail, so it
    // is removed first.
    if (pf::FileUtil::exists(directory) && !pf::FileUtil::isDirectory(directory) &&
        !pf::FileUtil::remove(directory, &error)) {
        logLine(error);
    }
    if (!pf::FileUtil::createDirectories(directory, &error)) {
        logLine(error);
        return false;
    }

    // The same key names both files, so a draft's picture and movie can be matched by name. An
    // empty key would give the names ".png" and ".mp4", shared by all such drafts, hence the early
    // return.
    const std::string key = newUserBoundObjectKey();
    if (key.empty()) {
        return false;
    }
    const std::string picturePath = directory + "/" + key + ".png";
    const std::string moviePath = directory + "/" + key + ".mp4";
    const std::string listPath = pf::FileUtil::join(directory, ZRDraft::kDraftFileName);
    bool wrotePicture = false;
    bool wroteMovie = false;
    // What this save wrote goes again when it cannot be completed; the list is written last, in one step.
    auto fail = [&](const std::string& why) {
        // Deletes by the two flags, each set after its file was written, so a failure before that
        // point does not touch the file. Returns false so that callers can log, clean up and leave
        // in one statement.
        logLine(why);
        if (wrotePicture) (void)pf::FileUtil::remove(picturePath);
        if (wroteMovie) (void)pf::FileUtil::remove(moviePath);
        return false;
    };

    // Either step may give null, and the null is carried through to a single test of the PNG data.
    // No file has been written yet at that point.
    auto thumbnail = videoThumbnailAtPath(mSourceMoviePath);
    auto picture = thumbnail ? UIImage_Resizing::imageByScalingToSize(thumbnail, pf::CGSizeMake(kDraftPictureSide, kDraftPictureSide))
                             : nullptr;
    auto png = picture ? pf::UIImagePNGRepresentation(picture) : nullptr;
    if (!png) {
        return fail("no picture of " + mSourceMoviePath);
    }
    if (!pf::FileUtil::writeFileAtomically(
            picturePath, std::string_view(reinterpret_cast<const char*>(png->bytes()), png->length()), std::nullopt,
            &error)) {
        return fail(error);
    }
    wrotePicture = true;
    if (!pf::FileUtil::copy(mSourceMoviePath, moviePath, &error)) {
        return fail(error);
    }
    wroteMovie = true;

    // The list is rewritten as a whole, so the existing entries are read first and the new one
    // goes at the end. No file yet simply means an empty list.
    std::vector<pf::Id> entries;
    if (pf::FileUtil::exists(listPath)) {
        // A file that does not parse as an array ends the save; going on would replace it with a
        // list holding just the new draft.
        auto list = pf::as<pf::Array>(pf::PropertyList::propertyListWithContentsOfFile(listPath));
        if (!list) {
            return fail(listPath + " is not a list of drafts; it stays as it is");
        }
        for (size_t i = 0; i < list->count(); ++i) {
            entries.push_back(list->objectAtIndex(i));
        }
    }
    auto draft = ZRDraft::initWithDictionary(pf::Dictionary::create({{"videoURL", pf::String::create(moviePath)},
                                                                     {"snapshotURL", pf::String::create(picturePath)},
                                                                     {"creationDate", pf::Date::date()}}));
    if (!draft) {
        return fail("no draft of " + moviePath);
    }
    entries.push_back(draft->infoDictionary());
    // Last, so that the list does not name a draft before its picture and movie exist.
    if (!pf::PropertyList::writeToFile(pf::Array::create(std::move(entries)), listPath)) {
        return fail("cannot write " + listPath);
    }
    return true;
}

// ---- the busy cover and the pictures

void ZRVideoFilterViewController::showBusyCover() {
    // A second call while the cover is up changes nothing, so one stopBusyAnimation() is enough to
    // take it away.
    if (mBlockView || !mContentView) {
        return;
    }
    mBlockView = pf::UIView::create(mContentView->bounds());
    mBlockView->setBackgroundColor(pf::UIColor::colorWithRed(0, 0, 0, 0.5));
    // The cover lies over the whole content view and takes the touches, so no button or picker
    // below it can be used during the work.
    mBlockView->setUserInteractionEnabled(true);
    mContentView->addSubview(mBlockView);
    mActivityIndicatorView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleWhiteLarge);
    // The cover has the content view's bounds, so the snapshot's frame can be used in it
    // unconverted: at a width of 320 the centre is (160, 204).
    if (mSnapshotView) {
        mActivityIndicatorView->setCenter(
            pf::CGPointMake(pf::CGRectGetMidX(mSnapshotView->frame()), pf::CGRectGetMidY(mSnapshotView->frame())));
    }
    mBlockView->addSubview(mActivityIndicatorView);
    mActivityIndicatorView->startAnimating();
}

void ZRVideoFilterViewController::showLoadingMark() {
    if (mLoadingIndicatorView || !mContentView || !mSnapshotView) {
        return;
    }
    mLoadingIndicatorView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleWhiteLarge);
    mLoadingIndicatorView->setCenter(
        pf::CGPointMake(pf::CGRectGetMidX(mSnapshotView->frame()), pf::CGRectGetMidY(mSnapshotView->frame())));
    // A mark, not a cover: touches go on to the kinds, the strip and the buttons.
    mLoadingIndicatorView->setUserInteractionEnabled(false);
    mContentView->addSubview(mLoadingIndicatorView);
    mLoadingIndicatorView->startAnimating();
}

void ZRVideoFilterViewController::sayLoadFailed(int kind, int index) {
    std::string text;
    // A kind from 0 to 3 names the effect that failed, with the bare index as the name if it has
    // no title. Any other kind is reported as a failure of the preview itself.
    if (kind >= 0 && kind < kNumberOfTypes) {
        const auto titles = effectTitles(kind);
        const std::string name = index >= 0 && size_t(index) < titles.size() ? titles[size_t(index)]
                                                                             : std::to_string(index);
        text = pf::stringWithFormat(pf::localizedString("EFFECT_LOAD_FAILED").c_str(), name);
    } else {
        text = pf::localizedString("PREVIEW_FAILED");
    }
    KXToastView::sharedInstance()->showTitle(text);
}

// Ends both the cover and the loading mark, whichever is up, and may be called when neither is.
// The pointers are reset because the two show methods take a non-null one to mean already shown.
void ZRVideoFilterViewController::stopBusyAnimation() {
    if (mLoadingIndicatorView) {
        mLoadingIndicatorView->stopAnimating();
        mLoadingIndicatorView->removeFromSuperview();
        mLoadingIndicatorView.reset();
    }
    if (mActivityIndicatorView) {
        mActivityIndicatorView->stopAnimating();
        mActivityIndicatorView->removeFromSuperview();
        mActivityIndicatorView.reset();
    }
    if (mBlockView) {
        mBlockView->removeFromSuperview();
        mBlockView.reset();
    }
}

void ZRVideoFilterViewController::removeMixedMovie() {
    // No file is the normal case before the first mix and is not logged. A failed removal is
    // logged and the caller goes on.
    if (pf::FileUtil::exists(mMixedMoviePath)) {
        std::string error;
        if (!pf::FileUtil::remove(mMixedMoviePath, &error)) {
            logLine(error);
        }
    }
}

void ZRVideoFilterViewController::showSnapshot() {
    if (!mSnapshotView) {
        return;
    }
    // The mixed movie is preferred while it exists; after a change of effect or music has removed
    // it, the picture comes from the source again.
    const bool mixed = pf::FileUtil::isRegularFile(mMixedMoviePath);
    mSnapshotView->setImage(videoThumbnailAtPath(mixed ? mMixedMoviePath : mSourceMoviePath));
}
