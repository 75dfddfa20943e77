#pragma once

#include "core/model/ZRRecord.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}
class ZRRichTextInterface;

// One comment on a video, with its laid-out heights: the content (13-point, 245 wide) for the comment cells and the
// full text "<nick name>  <content>" (265 wide, the name as a link, at most three lines high). Both are laid out on
// first use and kept.
class ZRComment : public ZRRecord {
public:
    static std::shared_ptr<ZRComment> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);

    // The content's height + 2, at least 16.
    float height();
    // The full text's height, at most the three-line height.
    float fullHeight();
    std::optional<std::string> avatarURLForSize(double points) const;

    std::uint32_t userId() const { return mUserId; }
    void setUserId(std::uint32_t v) { mUserId = v; }
    std::uint32_t gender() const { return mGender; }
    void setGender(std::uint32_t v) { mGender = v; }
    const std::optional<std::string>& nickName() const { return mNickName; }
    void setNickName(std::optional<std::string> v) { mNickName = std::move(v); }
    const std::optional<std::string>& content() const { return mContent; }
    void setContent(std::optional<std::string> v) { mContent = std::move(v); }
    const std::optional<std::string>& avatarURL() const { return mAvatarURL; }
    void setAvatarURL(std::optional<std::string> v) { mAvatarURL = std::move(v); }
    const std::string& timeString() const { return mTimeString; }
    void setTimeString(std::string v) { mTimeString = std::move(v); }
    const std::string& fullText() const { return mFullText; }
    void setFullText(std::string v) { mFullText = std::move(v); }
    const std::shared_ptr<ZRRichTextInterface>& richText();
    void setRichText(std::shared_ptr<ZRRichTextInterface> v) { mRichText = std::move(v); }
    const std::shared_ptr<ZRRichTextInterface>& fullRichText();
    void setFullRichText(std::shared_ptr<ZRRichTextInterface> v) { mFullRichText = std::move(v); }

    const char* className() const override { return "ZRComment"; }

private:
    ZRComment() = default;
    std::uint32_t mUserId = 0;
    std::uint32_t mGender = 0;
    std::optional<std::string> mNickName;
    std::optional<std::string> mContent;
    std::optional<std::string> mAvatarURL;
    std::string mTimeString;
    std::string mFullText;
    float mHeight = 0;
    float mFullHeight = 0;
    std::shared_ptr<ZRRichTextInterface> mRichText;
    std::shared_ptr<ZRRichTextInterface> mFullRichText;
};
