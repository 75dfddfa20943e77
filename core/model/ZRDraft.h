#pragma once

#include "platform/foundation/Object.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Date;
class Dictionary;
} // namespace pf

// One saved, unpublished video of the signed-in user's draft store ("draft.plist" in the draft directory).
class ZRDraft : public pf::Object {
public:
    static constexpr const char* kDraftFileName = "draft.plist";

    // Null when no file exists at the "videoURL" path.
    static std::shared_ptr<ZRDraft> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    // "videoURL", "snapshotURL", "creationDate"; a field that is not set leaves its key out.
    std::shared_ptr<pf::Dictionary> infoDictionary() const;

    const std::optional<std::string>& videoPath() const { return mVideoPath; }
    void setVideoPath(std::optional<std::string> v) { mVideoPath = std::move(v); }
    const std::optional<std::string>& snapshotPath() const { return mSnapshotPath; }
    void setSnapshotPath(std::optional<std::string> v) { mSnapshotPath = std::move(v); }
    const std::shared_ptr<pf::Date>& creationDate() const { return mCreationDate; }
    void setCreationDate(std::shared_ptr<pf::Date> v) { mCreationDate = std::move(v); }
    const std::string& displayDate() const { return mDisplayDate; }
    void setDisplayDate(std::string v) { mDisplayDate = std::move(v); }

    const char* className() const override { return "ZRDraft"; }

private:
    ZRDraft() = default;
    std::optional<std::string> mVideoPath;
    std::optional<std::string> mSnapshotPath;
    std::shared_ptr<pf::Date> mCreationDate;
    std::string mDisplayDate;
};
