/*
 * Fills a notice from one server dictionary and lays out its content before handing it over.
 * Picture addresses are worked out on each call from the stored fields. Deletion goes through the
 * shared network center and leaves the notice's own fields as they are.
 */
#include "core/model/ZRNotice.h"

#include "core/commands/ZRPacketDeleteNoticeSend.h"
#include "core/model/ZRRecordValues.h"
#include "core/network/NFNetworkCenter.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRRichTextInterface.h"
#include "platform/foundation/Dictionary.h"

using namespace ZRRecordValues;

std::shared_ptr<ZRNotice> ZRNotice::initWithDictionary(const std::shared_ptr<pf::Dictionary>& d) {
    if (!d) return nullptr;
    // The constructor is private, which rules out make_shared here.
    auto notice = std::shared_ptr<ZRNotice>(new ZRNotice());
    ZRNotice& n = *notice;
    n.mNoticeId = u32(d->objectForKey("id"));
    n.mType = u32(d->objectForKey("type"));
    n.mSenderId = u32(d->objectForKey("sender_id"));
    n.mMovieId = u32(d->objectForKey("videoId"));
    n.mOwnerId = u32(d->objectForKey("owner_id"));
    n.mNickName = text(d->objectForKey("petName"));
    n.mTitle = text(d->objectForKey("title"));
    n.mContent = text(d->objectForKey("content"));
    n.mAvatarURL = text(d->objectForKey("pic"));
    n.mVideoURL = text(d->objectForKey("url"));
    n.mSnapshotFrame = i32(d->objectForKey("frame"));
    n.mSnapshotURL = text(d->objectForKey("videoPic"));
    n.mTime = text(d->objectForKey("update_time"));
    // Must come after the content is read, because the first layout is the one that is kept.
    n.contentHeight();
    return notice;
}

std::optional<std::string> ZRNotice::URLStringForSmallAvatar() const {
    if (!mAvatarURL) return std::nullopt;
    return imageViewURL(*mAvatarURL, scaledSide(40));
}

// Lays out once and then returns the stored height. A text height of 30 gives 40, 10 gives 20, and
// anything under 10 gives 24. Missing content is laid out as an empty string.
float ZRNotice::contentHeight() {
    if (mContentHeightKnown) return mContentHeight;
    mRichText = ZRCoreServices::makeRichText(mContent.value_or(""));
    mRichText->setFont(ZRCoreServices::systemFont13());
    mRichText->setContrainedWidth(175);
    mRichText->layoutIfNeeded();
    const float h = mRichText->size().height;
    mContentHeight = h >= 10 ? h + 10 : 24;
    mContentHeightKnown = true;
    return mContentHeight;
}

void ZRNotice::discard() {
    // A notice whose id is 0 sends nothing.
    if (mNoticeId == 0) return;
    auto request = ZRPacketDeleteNoticeSend::create();
    request->setNoticeId(mNoticeId);
    NFNetworkCenter::sharedCenter()->sendPacket(request);
}

std::optional<std::string> ZRNotice::snapshotURLForSize(double points) const {
    return thumbnailURL(mSnapshotURL, mVideoURL, mSnapshotFrame, points);
}
