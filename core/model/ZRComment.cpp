/*
 * Builds a comment from a reply dictionary and measures its texts for display. The rich texts are
 * made when first asked for, and the two heights are derived from them and then kept. Calling
 * height() or fullHeight() is therefore enough to trigger the layout.
 */
#include "core/model/ZRComment.h"

#include "core/model/ZRRecordValues.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRRichTextInterface.h"
#include "platform/foundation/Dictionary.h"
#include "widgets/util/UtilFunctions.h"

#include <algorithm>

using namespace ZRRecordValues;

std::shared_ptr<ZRComment> ZRComment::initWithDictionary(const std::shared_ptr<pf::Dictionary>& d) {
    if (!d) return nullptr;
    auto comment = std::shared_ptr<ZRComment>(new ZRComment());
    comment->mUserId = u32(d->objectForKey("userId"));
    comment->mGender = u32(d->objectForKey("sex"));
    comment->mNickName = text(d->objectForKey("petName"));
    comment->mContent = text(d->objectForKey("content"));
    comment->mAvatarURL = text(d->objectForKey("pic"));
    if (auto time = text(d->objectForKey("update_time"))) comment->mTimeString = relativeTimeStringFromDateText(*time);
    // The two spaces stay even without a nick name, so the content "hi" alone gives "  hi".
    comment->mFullText = comment->mNickName.value_or("") + "  " + comment->mContent.value_or("");
    return comment;
}

const std::shared_ptr<ZRRichTextInterface>& ZRComment::richText() {
    if (!mRichText) {
        // Font and width are set before the layout, because the measured height depends on both.
        mRichText = ZRCoreServices::makeRichText(mContent.value_or(""));
        mRichText->setFont(ZRCoreServices::systemFont13());
        mRichText->setContrainedWidth(245);
        mRichText->layoutIfNeeded();
    }
    return mRichText;
}

const std::shared_ptr<ZRRichTextInterface>& ZRComment::fullRichText() {
    if (!mFullRichText) {
        mFullRichText = ZRCoreServices::makeRichText(mFullText);
        mFullRichText->setFont(ZRCoreServices::systemFont13());
        mFullRichText->setLinkPrefix(true);
        mFullRichText->setContrainedWidth(265);
        mFullRichText->layoutIfNeeded();
    }
    return mFullRichText;
}

float ZRComment::height() {
    // A value below 1 means not measured yet. Setting a new content later does not reset it.
    if (mHeight < 1) {
        const float h = richText() ? richText()->size().height : 0;
        // A text 30 high gives 32 and one 14 high gives 16; anything lower also gives 16.
        mHeight = h >= 14 ? h + 2 : 16;
    }
    return mHeight;
}

float ZRComment::fullHeight() {
    if (mFullHeight < 1) {
        const float h = fullRichText() ? fullRichText()->size().height : 0;
        mFullHeight = std::min(h, ZRCoreServices::threeLineHeight());
    }
    return mFullHeight;
}

std::optional<std::string> ZRComment::avatarURLForSize(double points) const {
    if (!mAvatarURL) return std::nullopt;
    return imageViewURL(*mAvatarURL, scaledSide(points));
}
