/*
 * Builds a panel for picking faces: a paged strip of picture buttons, a page control over its
 * lower edge, and a bar below with the delete and send keys. The panel holds no text of its own; a
 * tap runs a handler that passes the event to the delegate, and without a delegate the tap does
 * nothing. A face is known throughout by its index in ZRFaceTable, which travels from the building
 * loop to the delegate in the button's tag. Scrolling comes back through scrollViewDidScroll,
 * which moves the page control.
 */
#include "widgets/text/ZRFaceKeyboard.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIPageControl.h"
#include "widgets/text/ZRFaceTable.h"

namespace {

constexpr float kFacesHeight = 180;
constexpr float kBarHeight = 39;
constexpr float kFaceSize = 44;
constexpr float kPageWidth = 320; // the pages are laid out for a 320-point-wide screen
constexpr float kFaceLeft = 6;
constexpr float kFaceTop = 16;

// A custom button as large as its normal image, at x and centred in a bar of the height.
std::shared_ptr<pf::UIButton> barKey(float x, float barHeight, const std::shared_ptr<const pf::UIImage>& size) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    // A null image counts as zero size, so the key gets an empty frame instead of a crash. An
    // image 30 points high in the 39-point bar lands at y = (39 - 30) * 0.5 = 4.5.
    const pf::CGSize s = size ? size->size() : pf::CGSizeZero;
    button->setFrame(pf::CGRectMake(x, (barHeight - s.height) * 0.5f, s.width, s.height));
    return button;
}

} // namespace

bool ZRFaceKeyboard::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setAutoresizesSubviews(false);
    setUserInteractionEnabled(true);
    setBackgroundColor(gColorTint);
    const float screenWidth = gScreenBounds.size.width;
    // The buttons below keep their actions and this view keeps the buttons, so a strong pointer in
    // an action would form a cycle and the panel would never be freed.
    std::weak_ptr<ZRFaceKeyboard> weak = std::static_pointer_cast<ZRFaceKeyboard>(self());

    mScrollView = pf::UIView::create<pf::UIScrollView>(pf::CGRectMake(0, 0, screenWidth, kFacesHeight));
    mScrollView->setBackgroundColor(gColorTint);
    mScrollView->setDelegate(std::shared_ptr<pf::UIScrollViewDelegate>(weak.lock()));
    mScrollView->setDecelerationRate(pf::UIScrollViewDecelerationRateNormal);
    mScrollView->setShowsVerticalScrollIndicator(false);
    mScrollView->setShowsHorizontalScrollIndicator(false);
    mScrollView->setScrollEnabled(true);
    mScrollView->setPagingEnabled(true);
    mScrollView->setDirectionalLockEnabled(true);
    mScrollView->setBounces(true);
    mScrollView->setAlwaysBounceHorizontal(false);
    mScrollView->setAlwaysBounceVertical(false);
    mScrollView->setBouncesZoom(false);
    // The content is exactly as high as the scroll view, so the pages move sideways only.
    mScrollView->setContentSize(pf::CGSizeMake(kPageCount * screenWidth, kFacesHeight));
    addSubview(mScrollView);

    const int perPage = kFacesPerRow * kRowsPerPage;
    for (std::size_t i = 0; i < ZRFaceTable::kFaceCount; ++i) {
        const int index = int(i);
        // Faces fill a row, then the next row, then the next page. With page 1, row 1 and column 2
        // the button sits at x = 320 + 6 + 88 = 414 and y = 16 + 44 = 60.
        const int page = index / perPage;
        const int row = index % perPage / kFacesPerRow;
        const int column = index % kFacesPerRow;
        auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        button->setFrame(pf::CGRectMake(kPageWidth * page + kFaceLeft + kFaceSize * column, kFaceTop + kFaceSize * row,
                                        kFaceSize, kFaceSize));
        button->setImage(ZRFaceTable::picture(i), pf::UIControlStateNormal);
        // onBtnFace reads the tag back as the face index, so it must stay equal to the picture's
        // index.
        button->setTag(index);
        button->addTarget(
            weak,
            [weak](pf::UIControl& sender, pf::UIEvent*) {
                if (auto me = weak.lock()) {
                    // The cast holds because this action is attached only to the UIButton made
                    // above.
                    me->onBtnFace(static_cast<pf::UIButton&>(sender));
                }
            },
            pf::UIControlEventTouchUpInside);
        mScrollView->addSubview(button);
        mFaceButtons.push_back(button);
    }

    mPageControl = pf::UIView::create<pf::UIPageControl>(pf::CGRectMake(0, 160, screenWidth, 20));
    mPageControl->setNumberOfPages(kPageCount);
    addSubview(mPageControl);

    mBottomBar = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, kFacesHeight, screenWidth, kBarHeight));
    mBottomBar->setImage(pf::UIImage::imageNamed("talk_bg_1.png"));
    // The delete and send keys are subviews of this image view, so they get touches only while it
    // accepts them.
    mBottomBar->setUserInteractionEnabled(true);
    addSubview(mBottomBar);

    auto label = pf::UIView::create<pf::UILabel>(pf::CGRectMake(45, 4.5f, 60, 30));
    label->setBackgroundColor(gColorClear);
    label->setTextAlignment(pf::UITextAlignmentCenter);
    label->setTextColor(gColorWhite);
    label->setFont(pf::UIFont::systemFontOfSize(12));
    label->setText(pf::localizedString("FACE"));
    mBottomBar->addSubview(label);

    auto deleteImage = pf::UIImage::imageNamed("FaceDelete.png");
    mDeleteButton = barKey(173, kBarHeight, deleteImage);
    mDeleteButton->setImage(deleteImage, pf::UIControlStateNormal);
    mDeleteButton->setImage(pf::UIImage::imageNamed("FaceDeleteH.png"), pf::UIControlStateHighlighted);
    mDeleteButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto me = weak.lock()) {
                me->onDelete();
            }
        },
        pf::UIControlEventTouchUpInside);
    mBottomBar->addSubview(mDeleteButton);

    auto sendImage = pf::UIImage::imageNamed("talk_btn_send_1.png");
    mSendButton = barKey(245, kBarHeight, sendImage);
    // Set as the background, not as the image, so that the title is drawn over it.
    mSendButton->setBackgroundImage(sendImage, pf::UIControlStateNormal);
    mSendButton->setBackgroundImage(pf::UIImage::imageNamed("FaceSendH.png"), pf::UIControlStateHighlighted);
    mSendButton->setTitle(pf::localizedString("SEND"), pf::UIControlStateNormal);
    mSendButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto me = weak.lock()) {
                me->onSend();
            }
        },
        pf::UIControlEventTouchUpInside);
    mBottomBar->addSubview(mSendButton);
    return true;
}

void ZRFaceKeyboard::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    const float width = gScreenBounds.size.width;
    // Written as a negation so that a NaN width is turned away along with zero and negative ones.
    if (!(width > 0)) {
        return;
    }
    // The page changes only once the offset reaches a full width: at width 320, offset 319 gives
    // page 0 and 320 gives page 1. A small negative offset from the bounce at the left end also
    // gives 0.
    const float page = std::trunc(scrollView.contentOffset().x / width);
    // Converting an infinite or NaN float to long is undefined, so such an offset leaves the
    // current page as it was.
    if (std::isfinite(page)) {
        mPageControl->setCurrentPage(long(page));
    }
}

void ZRFaceKeyboard::onBtnFace(pf::UIButton& button) {
    if (auto d = delegate()) {
        d->faceKeyboardDidChooseFace(uint32_t(button.tag()));
    }
}

void ZRFaceKeyboard::onDelete() {
    if (auto d = delegate()) {
        d->faceKeyboardDidBackspace();
    }
}

void ZRFaceKeyboard::onSend() {
    if (auto d = delegate()) {
        d->faceKeyboardDidSend();
    }
}
