/*
 * Converts drafts to and from the dictionaries they are stored as. Reading also checks that the
 * video file is still there and derives the display date, which is not written back.
 */
#include "core/model/ZRDraft.h"

#include "core/model/ZRRecordValues.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "widgets/util/UtilFunctions.h"

#include <cmath>
#include <ctime>

std::shared_ptr<ZRDraft> ZRDraft::initWithDictionary(const std::shared_ptr<pf::Dictionary>& d) {
    if (!d) return nullptr;
    const auto video = ZRRecordValues::text(d->objectForKey("videoURL"));
    // A draft without its video is dropped here, while a missing snapshot file is not checked.
    if (!video || !pf::FileUtil::exists(*video)) return nullptr;
    auto draft = std::shared_ptr<ZRDraft>(new ZRDraft());
    draft->mVideoPath = video;
    draft->mSnapshotPath = ZRRecordValues::text(d->objectForKey("snapshotURL"));
    draft->mCreationDate = pf::as<pf::Date>(d->objectForKey("creationDate"));
    if (draft->mCreationDate) {
        // floor rounds down for times before 1970 too: -0.5 becomes -1, where a plain cast would
        // give 0.
        const std::time_t seconds = static_cast<std::time_t>(std::floor(draft->mCreationDate->timeIntervalSince1970()));
        std::tm local{};
        // The calendar fields are in the device's time zone.
        localtime_r(&seconds, &local);
        draft->mDisplayDate = relativeTimeStringFromTm(local);
    }
    return draft;
}

std::shared_ptr<pf::Dictionary> ZRDraft::infoDictionary() const {
    auto d = pf::MutableDictionary::create();
    if (mVideoPath) d->setObject(pf::String::create(*mVideoPath), "videoURL");
    if (mSnapshotPath) d->setObject(pf::String::create(*mSnapshotPath), "snapshotURL");
    if (mCreationDate) d->setObject(mCreationDate, "creationDate");
    return d;
}
