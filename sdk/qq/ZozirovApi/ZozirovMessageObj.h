/*
 * Declares the data carried on the Zozirov channel: message contents, a request holding a list of
 * them, and a response that points back to a request. The content types share one base, whose
 * version number is first set by the derived constructor, and a request holds them through base
 * pointers, so validity checks and encoding go through virtual calls. On the way out an object
 * reports its class through classChain and writes itself with encodeWithCoder; on the way in the
 * static initWithCoder of a class rebuilds it. The channel's classes need registering before an
 * archive of them is decoded.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Object.h"

namespace pf {
// A forward declaration is enough because this header just holds and passes shared pointers to it.
// Code that looks inside the dictionary has to include its header itself.
class Dictionary;
}

// The content of the Zozirov app channel. Texts and bytes that are absent read as empty; lengths are characters
// (UTF-16 units) for texts and bytes for data.
class ZozirovBaseMessageObj : public pf::Coding {
public:
    // Derived classes declare a constant of the same name that hides this one. A new content type
    // needs its own kClassName and its own classChain override, or it reports the chain of its
    // parent.
    static constexpr const char* kClassName = "ZozirovBaseMessageObj";
    ZozirovBaseMessageObj() = default;
    // Derived constructors pass their number here: text 0, image 1, audio 2, video 3,
    // image-and-video 4. It is a starting value, since setNVersion can still change it.
    explicit ZozirovBaseMessageObj(int version) : mNVersion(version) {}

    int nVersion() const { return mNVersion; }
    void setNVersion(int value) { mNVersion = value; }
    const std::string& sName() const { return mSName; }
    void setSName(std::string value) { mSName = std::move(value); }
    const std::shared_ptr<pf::Dictionary>& dictExpandInfo() const { return mDictExpandInfo; }
    void setDictExpandInfo(std::shared_ptr<pf::Dictionary> value) { mDictExpandInfo = std::move(value); }

    // Virtual so that a caller holding a base pointer, such as an element of arrMessage, gets the
    // check of the real type. The spelling is part of the interface: an override has to repeat it
    // exactly.
    virtual bool isVaild() const;

    // Lists the object's own class first and the root last. Derived types keep that order through
    // chainOf.
    std::vector<std::string> classChain() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    // Static, so the class named at the call decides which version runs, not the type of some
    // object. Derived classes hide it with a version that returns their own type.
    static std::shared_ptr<ZozirovBaseMessageObj> initWithCoder(pf::KeyedDecoder& coder);

protected:
    // Reads the base keys into this object.
    void decodeBase(pf::KeyedDecoder& coder);
    // The body belongs to the base class, so kClassName here is the base's name even when a
    // derived object calls it. For the text type the result is {"ZozirovTextMessageObjV1",
    // "ZozirovBaseMessageObj", "NSObject"}.
    std::vector<std::string> chainOf(const char* name) const { return {name, kClassName, "NSObject"}; }

private:
    int mNVersion = 0;
    std::string mSName;
    // Null until set. The setter keeps the given pointer rather than copying the dictionary, so
    // the caller and this object share it.
    std::shared_ptr<pf::Dictionary> mDictExpandInfo;
};

class ZozirovTextMessageObjV1 : public ZozirovBaseMessageObj {
public:
    static constexpr const char* kClassName = "ZozirovTextMessageObjV1";
    // The default argument also makes this the default constructor, giving an empty text. Version
    // 0 is also what a plain base object starts with, so the version alone does not tell the two
    // apart.
    explicit ZozirovTextMessageObjV1(std::string text = {}) : ZozirovBaseMessageObj(0), mSText(std::move(text)) {}

    const std::string& sText() const { return mSText; }
    void setSText(std::string value) { mSText = std::move(value); }
    bool isVaild() const override;

    std::vector<std::string> classChain() const override { return chainOf(kClassName); }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<ZozirovTextMessageObjV1> initWithCoder(pf::KeyedDecoder& coder);

private:
    std::string mSText;
};

// Image bytes and image address are independent here: setting one leaves the other in place,
// unlike the setters of ZozirovImageAndVideoMessageObjV1.
class ZozirovImageMessageObjV1 : public ZozirovBaseMessageObj {
public:
    static constexpr const char* kClassName = "ZozirovImageMessageObjV1";
    ZozirovImageMessageObjV1() : ZozirovBaseMessageObj(1) {}
    static std::shared_ptr<ZozirovImageMessageObjV1> initWithImageData(std::optional<std::string> data);
    static std::shared_ptr<ZozirovImageMessageObjV1> initWithImageUrl(std::string url);
    static std::shared_ptr<ZozirovImageMessageObjV1> initWithType(int type);

    const std::optional<std::string>& dataImage() const { return mDataImage; }
    void setDataImage(std::optional<std::string> value) { mDataImage = std::move(value); }
    const std::string& sUrl() const { return mSUrl; }
    void setSUrl(std::string value) { mSUrl = std::move(value); }
    const std::optional<std::string>& dataThumbImage() const { return mDataThumbImage; }
    void setDataThumbImage(std::optional<std::string> value) { mDataThumbImage = std::move(value); }
    const std::string& sDescription() const { return mSDescription; }
    void setSDescription(std::string value) { mSDescription = std::move(value); }
    float imageWidth() const { return mWidth; }
    float imageHeight() const { return mHeight; }
    // Width and height have no separate setters, so a caller changing one has to pass the current
    // value of the other as well. Both start at 0.
    void setSzImage(float width, float height) {
        mWidth = width;
        mHeight = height;
    }
    // There is no setter, so outside code picks the type through initWithType; an image made by
    // the default constructor has type 0.
    int nType() const { return mNType; }
    bool isVaild() const override;

    std::vector<std::string> classChain() const override { return chainOf(kClassName); }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<ZozirovImageMessageObjV1> initWithCoder(pf::KeyedDecoder& coder);

private:
    // Optional keeps absent bytes distinct from bytes that are present but empty. Callers have to
    // test for a value before reading it.
    std::optional<std::string> mDataImage;
    std::string mSUrl;
    std::optional<std::string> mDataThumbImage;
    std::string mSDescription;
    float mWidth = 0;
    float mHeight = 0;
    int mNType = 0;
};

class ZozirovAudioMessageObjV1 : public ZozirovBaseMessageObj {
public:
    static constexpr const char* kClassName = "ZozirovAudioMessageObjV1";
    explicit ZozirovAudioMessageObjV1(std::string url = {}) : ZozirovBaseMessageObj(2), mSUrl(std::move(url)) {}

    const std::string& sUrl() const { return mSUrl; }
    void setSUrl(std::string value) { mSUrl = std::move(value); }
    const std::string& sImagePreviewUrl() const { return mSImagePreviewUrl; }
    void setSImagePreviewUrl(std::string value) { mSImagePreviewUrl = std::move(value); }
    // May hold no value, independently of sImagePreviewUrl: the two previews are stored separately
    // and neither setter touches the other.
    const std::optional<std::string>& dataImagePreview() const { return mDataImagePreview; }
    void setDataImagePreview(std::optional<std::string> value) { mDataImagePreview = std::move(value); }
    const std::string& sDescription() const { return mSDescription; }
    void setSDescription(std::string value) { mSDescription = std::move(value); }
    bool isVaild() const override;

    std::vector<std::string> classChain() const override { return chainOf(kClassName); }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<ZozirovAudioMessageObjV1> initWithCoder(pf::KeyedDecoder& coder);

private:
    std::string mSUrl;
    std::string mSImagePreviewUrl;
    std::optional<std::string> mDataImagePreview;
    std::string mSDescription;
};

// The name lacks the "Obj" of its sibling types. It is also the string that classChain reports, so
// renaming it changes the class name an encoded object gives.
class ZozirovVideoMessageV1 : public ZozirovBaseMessageObj {
public:
    static constexpr const char* kClassName = "ZozirovVideoMessageV1";
    // Both arguments have defaults, so an address alone gives type 0. The type has no setter, so
    // outside code chooses it here.
    explicit ZozirovVideoMessageV1(std::string url = {}, int type = 0)
        : ZozirovBaseMessageObj(3), mSUrl(std::move(url)), mNType(type) {}

    const std::string& sUrl() const { return mSUrl; }
    void setSUrl(std::string value) { mSUrl = std::move(value); }
    int nType() const { return mNType; }
    const std::string& sImagePreviewUrl() const { return mSImagePreviewUrl; }
    void setSImagePreviewUrl(std::string value) { mSImagePreviewUrl = std::move(value); }
    const std::optional<std::string>& dataImagePreview() const { return mDataImagePreview; }
    void setDataImagePreview(std::optional<std::string> value) { mDataImagePreview = std::move(value); }
    const std::string& sDescription() const { return mSDescription; }
    void setSDescription(std::string value) { mSDescription = std::move(value); }
    bool isVaild() const override;

    std::vector<std::string> classChain() const override { return chainOf(kClassName); }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<ZozirovVideoMessageV1> initWithCoder(pf::KeyedDecoder& coder);

private:
    std::string mSUrl;
    int mNType = 0;
    std::string mSImagePreviewUrl;
    std::optional<std::string> mDataImagePreview;
    std::string mSDescription;
};

// Holds at most one of image bytes and a video address: setting one clears the other.
class ZozirovImageAndVideoMessageObjV1 : public ZozirovBaseMessageObj {
public:
    static constexpr const char* kClassName = "ZozirovImageAndVideoMessageObjV1";
    ZozirovImageAndVideoMessageObjV1() : ZozirovBaseMessageObj(4) {}
    static std::shared_ptr<ZozirovImageAndVideoMessageObjV1> initWithMessage(const std::optional<std::string>& data,
                                                                             const std::string& videoUrl);

    const std::shared_ptr<ZozirovImageMessageObjV1>& objImageMessage() const { return mObjImageMessage; }
    // Defined out of line because it does more than store: it has to keep the image and the video
    // from being held together.
    void setObjImageMessage(std::shared_ptr<ZozirovImageMessageObjV1> value);
    const std::shared_ptr<ZozirovVideoMessageV1>& objVideoMessage() const { return mObjVideoMessage; }
    void setObjVideoMessage(std::shared_ptr<ZozirovVideoMessageV1> value);
    void setDataImage(const std::optional<std::string>& data);
    void setVideoUrl(const std::string& url);
    bool isVaild() const override;

    std::vector<std::string> classChain() const override { return chainOf(kClassName); }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<ZozirovImageAndVideoMessageObjV1> initWithCoder(pf::KeyedDecoder& coder);

private:
    // Both start null. Their types do not stop them from being set together, so the at-most-one
    // rule rests on the member functions that write them; new code in this class should go through
    // the setters.
    std::shared_ptr<ZozirovImageMessageObjV1> mObjImageMessage;
    std::shared_ptr<ZozirovVideoMessageV1> mObjVideoMessage;
};

// A request of the channel.
class ZozirovApiReq : public pf::Coding {
public:
    static constexpr const char* kClassName = "ZozirovApiReq";
    // Four plain integers in a row, so swapped arguments still compile. ZozirovApiReq(1, 2) gives
    // message type 1 and platform 2, with SDK version and sequence number 0. These four have no
    // setters, so outside code must give them here.
    ZozirovApiReq(int messageType = 0, int platform = 0, int sdkVersion = 0, int seq = 0)
        : mNMessageType(messageType), mNPlatform(platform), mNSdkVersion(sdkVersion), mNSeq(seq) {}
    // Both answer nothing: requests are made by the other app.
    static std::shared_ptr<ZozirovApiReq> reqFromSeq(int seq, int type);
    static std::shared_ptr<ZozirovApiReq> initWithData(int data, int type);

    int nMessageType() const { return mNMessageType; }
    int nPlatform() const { return mNPlatform; }
    int nSdkVersion() const { return mNSdkVersion; }
    int nSeq() const { return mNSeq; }
    // Returned as const, so the list is changed by passing a whole new one to setArrMessage. The
    // elements are shared pointers, and changing a message through one is seen by its other
    // holders.
    const std::vector<std::shared_ptr<ZozirovBaseMessageObj>>& arrMessage() const { return mArrMessage; }
    void setArrMessage(std::vector<std::shared_ptr<ZozirovBaseMessageObj>> value) { mArrMessage = std::move(value); }
    const std::string& sAppID() const { return mSAppID; }
    void setSAppID(std::string value) { mSAppID = std::move(value); }
    const std::string& sDescription() const { return mSDescription; }
    void setSDescription(std::string value) { mSDescription = std::move(value); }

    std::vector<std::string> classChain() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<ZozirovApiReq> initWithCoder(pf::KeyedDecoder& coder);

private:
    // These four have no initializer of their own because the constructor, with its defaults, sets
    // them.
    int mNMessageType;
    int mNPlatform;
    int mNSdkVersion;
    int mNSeq;
    std::vector<std::shared_ptr<ZozirovBaseMessageObj>> mArrMessage;
    std::string mSAppID;
    std::string mSDescription;
};

// A response of the channel, answering a request.
class ZozirovApiResp : public pf::Coding {
public:
    static constexpr const char* kClassName = "ZozirovApiResp";
    // A response with code 0 to the request; nothing for a missing request (the refusal is logged).
    static std::shared_ptr<ZozirovApiResp> respFromReq(const std::shared_ptr<ZozirovApiReq>& request);

    int nRetCode() const { return mNRetCode; }
    void setNRetCode(int value) { mNRetCode = value; }
    const std::string& sRetMsg() const { return mSRetMsg; }
    void setSRetMsg(std::string value) { mSRetMsg = std::move(value); }
    // Null in a response that was default-constructed and not yet given a request, so check it
    // before use. The request is shared, not copied.
    const std::shared_ptr<ZozirovApiReq>& objReq() const { return mObjReq; }
    void setObjReq(std::shared_ptr<ZozirovApiReq> value) { mObjReq = std::move(value); }

    std::vector<std::string> classChain() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<ZozirovApiResp> initWithCoder(pf::KeyedDecoder& coder);

private:
    int mNRetCode = 0;
    std::string mSRetMsg;
    std::shared_ptr<ZozirovApiReq> mObjReq;
};

// The classes the channel's archives may hold; registers them for unarchiving.
const std::vector<std::string>& ZozirovChannelClassNames();
void ZozirovRegisterChannelClasses();
