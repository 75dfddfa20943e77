/*
 * Holds the content that an app shares with QQ, or gets back from it, as a small class hierarchy
 * plus the types that archive it. A static factory builds a content object through an init method
 * or setters, and the object is then wrapped in a message that adds a numeric type. For transport,
 * the message and its coder write themselves to a keyed encoder and are rebuilt from a keyed
 * decoder through static functions. Setters store what they are given without checking it, and
 * arrays are shared by pointer, so later changes to an array show through the objects that hold
 * it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Object.h"

namespace pf {
// Declarations are enough here because arrays and dictionaries are handled only through
// shared_ptr. Code that creates one or looks inside it needs the full type.
class Array;
class Dictionary;
} // namespace pf

// Declared only, since the message refers to a task through a weak_ptr and a shared_ptr reference,
// neither of which needs the complete type in this header.
class QQApiTask;

// Bytes that may be absent (nil) rather than empty.
using QQBytes = std::optional<std::string>;

// The content objects shared to QQ and handed back by it. Plain value holders; the limits that apply to them are
// checked by QQApi and the script natives. Texts and addresses that are absent read as empty.
class QQApiObject {
public:
    // Each subclass hides this constant with its own, so QQApiObject::kClassName is always the
    // base name. To learn the class of an object held through a base pointer, call className(). A
    // new subclass has to supply both the constant and the override, or its objects report the
    // name of their parent.
    static constexpr const char* kClassName = "QQApiObject";
    // The virtual destructor makes deletion through a base pointer well defined for subclasses
    // that add strings and arrays.
    virtual ~QQApiObject() = default;
    // The class name, as archives and the share script name it.
    virtual const char* className() const { return kClassName; }

    const std::string& title() const { return mTitle; }
    // Takes the text by value and moves it into place, so a temporary costs no copy and a named
    // string is copied once, unless the caller moves it. The other string and byte setters follow
    // the same pattern.
    void setTitle(std::string value) { mTitle = std::move(value); }
    const std::string& description() const { return mDescription; }
    void setDescription(std::string value) { mDescription = std::move(value); }
    std::uint64_t cflag() const { return mCflag; }
    // Replaces the whole 64-bit value. To keep bits that are already set, read cflag(), combine
    // the two and write the result back.
    void setCflag(std::uint64_t value) { mCflag = value; }

private:
    std::string mTitle;
    std::string mDescription;
    // Needs the explicit zero: a plain integer member would otherwise be indeterminate in an
    // object whose flag was never set.
    std::uint64_t mCflag = 0;
};

class QQApiTextObject : public QQApiObject {
public:
    // The text lives in its own field, apart from the inherited title and description, so setting
    // one leaves the others untouched.
    static constexpr const char* kClassName = "QQApiTextObject";
    const char* className() const override { return kClassName; }
    static std::shared_ptr<QQApiTextObject> objectWithText(std::string text);

    const std::string& text() const { return mText; }
    void setText(std::string value) { mText = std::move(value); }

private:
    std::string mText;
};

// Base for content that carries its payload as bytes. The factories are templates over the class
// to create, so a subclass can reuse them and still get a pointer of its own type.
class QQApiExtendObject : public QQApiObject {
public:
    static constexpr const char* kClassName = "QQApiExtendObject";
    const char* className() const override { return kClassName; }

    // Data, preview, title and description; no image array.
    template <class T = QQApiExtendObject>
    static std::shared_ptr<T> objectWithData(QQBytes data, QQBytes previewImageData, std::string title,
                                             std::string description) {
        // T must be default constructible and have initWithData, which in practice means this
        // class or one derived from it. The object is made as a real T, so className() answers
        // with the subclass's name and the caller needs no cast.
        auto object = std::make_shared<T>();
        object->initWithData(std::move(data), std::move(previewImageData), std::move(title), std::move(description));
        return object;
    }
    // Takes a preview argument but keeps no preview: the object is built from data, title, description and the
    // image array only.
    template <class T = QQApiExtendObject>
    static std::shared_ptr<T> objectWithDataImageDataArray(QQBytes data, QQBytes /*previewImageData*/,
                                                           std::string title, std::string description,
                                                           std::shared_ptr<pf::Array> imageDataArray) {
        // The unnamed preview parameter is accepted and dropped. A caller that needs a preview as
        // well as the images has to call setPreviewImageData on the returned object.
        auto object = std::make_shared<T>();
        object->initWithDataImageDataArray(std::move(data), std::move(title), std::move(description),
                                           std::move(imageDataArray));
        return object;
    }
    void initWithData(QQBytes data, QQBytes previewImageData, std::string title, std::string description);
    void initWithDataImageDataArray(QQBytes data, std::string title, std::string description,
                                    std::shared_ptr<pf::Array> imageDataArray);

    // Returns a reference into the object, so it must not outlive the object, and it shows the new
    // value after setData. Test it with has_value() first: an empty string inside the optional is
    // data of length zero, which differs from no data.
    const QQBytes& data() const { return mData; }
    void setData(QQBytes value) { mData = std::move(value); }
    const QQBytes& previewImageData() const { return mPreviewImageData; }
    void setPreviewImageData(QQBytes value) { mPreviewImageData = std::move(value); }
    const std::shared_ptr<pf::Array>& imageDataArray() const { return mImageDataArray; }
    // Stores the pointer, not a copy of the elements. Two objects given the same array see each
    // other's changes, and a null pointer clears the field.
    void setImageDataArray(std::shared_ptr<pf::Array> value) { mImageDataArray = std::move(value); }

private:
    QQBytes mData;
    QQBytes mPreviewImageData;
    std::shared_ptr<pf::Array> mImageDataArray;
};

// Adds no fields to its parent. It redeclares the two factories without the template parameter,
// which hides the inherited templates, so callers write QQApiImageObject::objectWithData(...) and
// get an image object.
class QQApiImageObject : public QQApiExtendObject {
public:
    static constexpr const char* kClassName = "QQApiImageObject";
    const char* className() const override { return kClassName; }

    static std::shared_ptr<QQApiImageObject> objectWithData(QQBytes data, QQBytes previewImageData, std::string title,
                                                            std::string description) {
        // The qualified name is needed because the plain name would find this very function. The
        // explicit template argument is needed too: the default would build a parent object, whose
        // pointer does not convert to the return type.
        return QQApiExtendObject::objectWithData<QQApiImageObject>(std::move(data), std::move(previewImageData),
                                                                   std::move(title), std::move(description));
    }
    static std::shared_ptr<QQApiImageObject> objectWithDataImageDataArray(QQBytes data, QQBytes previewImageData,
                                                                          std::string title, std::string description,
                                                                          std::shared_ptr<pf::Array> imageDataArray) {
        // The preview is passed on to fit the parent's signature, but it is discarded there, so
        // previewImageData() on the result has no value.
        return QQApiExtendObject::objectWithDataImageDataArray<QQApiImageObject>(
            std::move(data), std::move(previewImageData), std::move(title), std::move(description),
            std::move(imageDataArray));
    }
};

// A link. `targetContentType` tells what it shows: 0 a plain link, 1 audio, 2 video, 3 news.
class QQApiURLObject : public QQApiObject {
public:
    static constexpr const char* kClassName = "QQApiURLObject";
    const char* className() const override { return kClassName; }

    static std::shared_ptr<QQApiURLObject> objectWithURL(std::string url);
    template <class T = QQApiURLObject>
    static std::shared_ptr<T> objectWithURLPreviewImageData(std::string url, std::string title, std::string description,
                                                            QQBytes previewImageData, int targetContentType) {
        // This factory fills the preview as bytes, while its sibling below fills it as an address.
        // The two are separate fields, and neither setter touches the other.
        auto object = std::make_shared<T>();
        object->setLink(std::move(url), std::move(title), std::move(description), targetContentType);
        object->setPreviewImageData(std::move(previewImageData));
        return object;
    }
    template <class T = QQApiURLObject>
    static std::shared_ptr<T> objectWithURLPreviewImageURL(std::string url, std::string title, std::string description,
                                                           std::string previewImageURL, int targetContentType) {
        auto object = std::make_shared<T>();
        object->setLink(std::move(url), std::move(title), std::move(description), targetContentType);
        object->setPreviewImageURL(std::move(previewImageURL));
        return object;
    }
    template <class T = QQApiURLObject>
    static std::shared_ptr<T>
    objectWithURLImageDataArray(std::string url, std::string title, std::string description, QQBytes previewImageData,
                                std::shared_ptr<pf::Array> imageDataArray, int targetContentType) {
        // Builds on the byte preview factory and then adds the array. Even when T is a subclass
        // that hides this name with a version lacking the content type, lookup starts in this
        // class and finds the five-argument template.
        auto object = objectWithURLPreviewImageData<T>(std::move(url), std::move(title), std::move(description),
                                                       std::move(previewImageData), targetContentType);
        object->setImageDataArray(std::move(imageDataArray));
        return object;
    }
    template <class T = QQApiURLObject>
    static std::shared_ptr<T>
    objectWithURLImageUrlArray(std::string url, std::string title, std::string description, std::string previewImageURL,
                               std::shared_ptr<pf::Array> imageUrlArray, int targetContentType) {
        // The counterpart for addresses: the preview and the further images are both given as
        // URLs, and the array goes to imageUrlArray, not to imageDataArray.
        auto object = objectWithURLPreviewImageURL<T>(std::move(url), std::move(title), std::move(description),
                                                      std::move(previewImageURL), targetContentType);
        object->setImageUrlArray(std::move(imageUrlArray));
        return object;
    }

    const std::string& url() const { return mUrl; }
    void setUrl(std::string value) { mUrl = std::move(value); }
    const QQBytes& previewImageData() const { return mPreviewImageData; }
    void setPreviewImageData(QQBytes value) { mPreviewImageData = std::move(value); }
    int targetContentType() const { return mTargetContentType; }
    // Public in the typed subclasses too, so the content type can be changed after creation. It
    // does not change the C++ class: an audio object set to 2 still reports QQApiAudioObject.
    void setTargetContentType(int value) { mTargetContentType = value; }
    const std::string& previewImageURL() const { return mPreviewImageURL; }
    void setPreviewImageURL(std::string value) { mPreviewImageURL = std::move(value); }
    const std::shared_ptr<pf::Array>& imageDataArray() const { return mImageDataArray; }
    void setImageDataArray(std::shared_ptr<pf::Array> value) { mImageDataArray = std::move(value); }
    const std::shared_ptr<pf::Array>& imageUrlArray() const { return mImageUrlArray; }
    void setImageUrlArray(std::shared_ptr<pf::Array> value) { mImageUrlArray = std::move(value); }
    // Audio and video links also carry a flash address.
    virtual bool respondsToFlashURL() const { return false; }
    // Returned by value because this class has no field to refer to. An empty result is ambiguous,
    // so ask respondsToFlashURL() to tell a link that cannot carry a flash address from one whose
    // address was not set.
    virtual std::string flashURL() const { return {}; }

    void setLink(std::string url, std::string title, std::string description, int targetContentType);

private:
    std::string mUrl;
    QQBytes mPreviewImageData;
    // Zero matches the plain link, so an object made without a factory starts as one.
    int mTargetContentType = 0;
    std::string mPreviewImageURL;
    std::shared_ptr<pf::Array> mImageDataArray;
    std::shared_ptr<pf::Array> mImageUrlArray;
};

// The four factories of a link subclass, each with the subclass's content type.
template <class T, int kContentType> class QQApiTypedURLObject : public QQApiURLObject {
public:
    static std::shared_ptr<T> objectWithURLPreviewImageData(std::string url, std::string title, std::string description,
                                                            QQBytes previewImageData) {
        // Supplies the class and the content type that the caller leaves out. For example,
        // QQApiVideoObject::objectWithURLPreviewImageData(url, title, description, bytes) calls
        // the general factory with T = QQApiVideoObject and 2 as the last argument, and that 2
        // reaches setLink. These four-argument names hide the general five-argument ones in the
        // subclasses.
        return QQApiURLObject::objectWithURLPreviewImageData<T>(
            std::move(url), std::move(title), std::move(description), std::move(previewImageData), kContentType);
    }
    static std::shared_ptr<T> objectWithURLPreviewImageURL(std::string url, std::string title, std::string description,
                                                           std::string previewImageURL) {
        return QQApiURLObject::objectWithURLPreviewImageURL<T>(std::move(url), std::move(title), std::move(description),
                                                               std::move(previewImageURL), kContentType);
    }
    static std::shared_ptr<T> objectWithURLImageDataArray(std::string url, std::string title, std::string description,
                                                          QQBytes previewImageData,
                                                          std::shared_ptr<pf::Array> imageDataArray) {
        return QQApiURLObject::objectWithURLImageDataArray<T>(std::move(url), std::move(title), std::move(description),
                                                              std::move(previewImageData), std::move(imageDataArray),
                                                              kContentType);
    }
    static std::shared_ptr<T> objectWithURLImageUrlArray(std::string url, std::string title, std::string description,
                                                         std::string previewImageURL,
                                                         std::shared_ptr<pf::Array> imageUrlArray) {
        return QQApiURLObject::objectWithURLImageUrlArray<T>(std::move(url), std::move(title), std::move(description),
                                                             std::move(previewImageURL), std::move(imageUrlArray),
                                                             kContentType);
    }
};

// Passes itself as the template argument while still incomplete. That works because the base uses
// T only in shared_ptr return types and in function bodies, which are instantiated when called, by
// which time the class is complete.
class QQApiAudioObject : public QQApiTypedURLObject<QQApiAudioObject, 1> {
public:
    static constexpr const char* kClassName = "QQApiAudioObject";
    const char* className() const override { return kClassName; }
    bool respondsToFlashURL() const override { return true; }
    std::string flashURL() const override { return mFlashURL; }
    // Not declared in the base link class, so setting the address needs a pointer of the concrete
    // type, while reading works through any link pointer. The factories take no flash address, so
    // set it after creation.
    void setFlashURL(std::string value) { mFlashURL = std::move(value); }

private:
    std::string mFlashURL;
};

// Same shape as the audio link but with content type 2. The two classes are unrelated siblings
// with a flash field each, so a change to one must be repeated in the other.
class QQApiVideoObject : public QQApiTypedURLObject<QQApiVideoObject, 2> {
public:
    static constexpr const char* kClassName = "QQApiVideoObject";
    const char* className() const override { return kClassName; }
    bool respondsToFlashURL() const override { return true; }
    std::string flashURL() const override { return mFlashURL; }
    void setFlashURL(std::string value) { mFlashURL = std::move(value); }

private:
    std::string mFlashURL;
};

// Adds only its name and content type 3. It inherits the answer false from respondsToFlashURL(),
// so code that checks first will skip the flash address.
class QQApiNewsObject : public QQApiTypedURLObject<QQApiNewsObject, 3> {
public:
    static constexpr const char* kClassName = "QQApiNewsObject";
    const char* className() const override { return kClassName; }
};

// The three texts are optional, unlike title and description, so a reader can tell an absent error
// from an empty one. Check for a value before dereferencing.
class QQApiResultObject : public QQApiObject {
public:
    static constexpr const char* kClassName = "QQApiResultObject";
    const char* className() const override { return kClassName; }

    const std::optional<std::string>& error() const { return mError; }
    void setError(std::optional<std::string> value) { mError = std::move(value); }
    const std::optional<std::string>& errorDescription() const { return mErrorDescription; }
    void setErrorDescription(std::optional<std::string> value) { mErrorDescription = std::move(value); }
    const std::optional<std::string>& extendInfo() const { return mExtendInfo; }
    void setExtendInfo(std::optional<std::string> value) { mExtendInfo = std::move(value); }

private:
    std::optional<std::string> mError;
    std::optional<std::string> mErrorDescription;
    std::optional<std::string> mExtendInfo;
};

class QQApiPayObject : public QQApiObject {
public:
    static constexpr const char* kClassName = "QQApiPayObject";
    const char* className() const override { return kClassName; }
    static std::shared_ptr<QQApiPayObject> objectWithOrderNo(std::string orderNo);
    const std::string& OrderNo() const { return mOrderNo; }
    void setOrderNo(std::string value) { mOrderNo = std::move(value); }

private:
    std::string mOrderNo;
};

class QQApiCommonContentObject : public QQApiObject {
public:
    static constexpr const char* kClassName = "QQApiCommonContentObject";
    const char* className() const override { return kClassName; }

    static std::shared_ptr<QQApiCommonContentObject> objectWithLayoutType(std::uint32_t layoutType,
                                                                          std::shared_ptr<pf::Array> textArray,
                                                                          std::shared_ptr<pf::Array> pictureArray,
                                                                          QQBytes previewImageData);
    // nullptr when the dictionary has neither "textArray" nor "pictureArray" (or is no dictionary).
    static std::shared_ptr<QQApiCommonContentObject> objectWithDictionary(const pf::Id& dictionary);
    // The fields under "textArray", "pictureArray", "layoutType" and "previewimageData"; absent fields are left out.
    std::shared_ptr<pf::Dictionary> toDictionary() const;

    std::uint32_t layoutType() const { return mLayoutType; }
    void setLayoutType(std::uint32_t value) { mLayoutType = value; }
    const QQBytes& previewImageData() const { return mPreviewImageData; }
    void setPreviewImageData(QQBytes value) { mPreviewImageData = std::move(value); }
    const std::shared_ptr<pf::Array>& textArray() const { return mTextArray; }
    void setTextArray(std::shared_ptr<pf::Array> value) { mTextArray = std::move(value); }
    const std::shared_ptr<pf::Array>& pictureDataArray() const { return mPictureDataArray; }
    void setPictureDataArray(std::shared_ptr<pf::Array> value) { mPictureDataArray = std::move(value); }

private:
    std::uint32_t mLayoutType = 0;
    QQBytes mPreviewImageData;
    // Both arrays are null until set, which is different from an empty array, so test the pointer
    // before going through the elements.
    std::shared_ptr<pf::Array> mTextArray;
    std::shared_ptr<pf::Array> mPictureDataArray;
};

// A talk-to-user request.
class QQApiWPAObject : public QQApiObject {
public:
    static constexpr const char* kClassName = "QQApiWPAObject";
    const char* className() const override { return kClassName; }
    static std::shared_ptr<QQApiWPAObject> objectWithUin(std::string uin);
    const std::string& uin() const { return mUin; }
    // Kept as text, so leading zeros survive, and nothing here checks that it consists of digits.
    void setUin(std::string value) { mUin = std::move(value); }

private:
    std::string mUin;
};

// One object with a message type: 1 show, 3 pick, 5 from the app to QQ, 6 a result from QQ. Archived with the
// object as a nested archive of a QQApiObjectCoderImpl. The task mark (not archived) tells that a preview task
// already resent the message.
class QQApiMessage : public pf::Coding {
public:
    static constexpr const char* kClassName = "QQApiMessage";
    // The default type 5 suits messages going out from the app. The other types must be passed
    // explicitly, for example 6 for a result. A message built directly starts with type 0 instead,
    // which is none of the listed types, so call setType before using it.
    static std::shared_ptr<QQApiMessage> messageWithObject(std::shared_ptr<QQApiObject> object, std::uint32_t type = 5);

    const std::shared_ptr<QQApiObject>& object() const { return mObject; }
    void setObject(std::shared_ptr<QQApiObject> value) { mObject = std::move(value); }
    std::uint32_t type() const { return mType; }
    void setType(std::uint32_t value) { mType = value; }

    void setAssociatedTask(const std::shared_ptr<QQApiTask>& task);
    // Reads the flag, not the weak pointer, so the end of the task's life does not by itself
    // change the answer.
    bool isAssociatedWithTask() const { return mAssociated; }

    // Lists the concrete class first and its root last. The other archivable types here give their
    // chain in the same order.
    std::vector<std::string> classChain() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    // Static because decoding produces a new message; it does not fill an existing one.
    static std::shared_ptr<QQApiMessage> initWithCoder(pf::KeyedDecoder& coder);

private:
    std::shared_ptr<QQApiObject> mObject;
    std::uint32_t mType = 0;
    // Weak, so the message does not keep the task alive. It has to be locked before use, and the
    // result may be null once the task is gone.
    std::weak_ptr<QQApiTask> mAssociatedTask;
    bool mAssociated = false;
};

// Writes one content object into a keyed archive and reads it back by its "objectType".
class QQApiObjectCoderImpl : public pf::Coding {
public:
    static constexpr const char* kClassName = "QQApiObjectCoderImpl";
    // The default argument also makes this the default constructor, and obj() is then null. Being
    // explicit, it keeps a content pointer from turning into a coder unnoticed. The coder shares
    // the object with whoever passed it in, so it must not be changed while it is being encoded.
    explicit QQApiObjectCoderImpl(std::shared_ptr<QQApiObject> object = nullptr) : mObj(std::move(object)) {}

    const std::shared_ptr<QQApiObject>& obj() const { return mObj; }

    std::vector<std::string> classChain() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<QQApiObjectCoderImpl> initWithCoder(pf::KeyedDecoder& coder);

private:
    std::shared_ptr<QQApiObject> mObj;
};

// An advertisement item kept on a QQ pasteboard.
class QQApiAdItem : public pf::Coding {
public:
    static constexpr const char* kClassName = "QQApiAdItem";

    const std::string& title() const { return mTitle; }
    void setTitle(std::string value) { mTitle = std::move(value); }
    const std::string& description() const { return mDescription; }
    void setDescription(std::string value) { mDescription = std::move(value); }
    // Has no value when the item carries no image, whereas the three texts of an item can only be
    // empty.
    const QQBytes& imageData() const { return mImageData; }
    void setImageData(QQBytes value) { mImageData = std::move(value); }
    const std::string& target() const { return mTarget; }
    void setTarget(std::string value) { mTarget = std::move(value); }
    // The archive's format version; items are written with 1 and only version 1 is read.
    void setVersionForArchive(int version) { mVersion = version; }

    std::vector<std::string> classChain() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<QQApiAdItem> initWithCoder(pf::KeyedDecoder& coder);

private:
    std::string mTitle;
    std::string mDescription;
    QQBytes mImageData;
    std::string mTarget;
    // Starts at 1, so an item needs no call to setVersionForArchive to have the readable version.
    int mVersion = 1;
};

// Registers the archivable QQ classes (messages, coder, advertisement items, pasteboard records) for unarchiving.
void QQApiRegisterArchivableClasses();
// The classes a QQ pasteboard archive may hold.
const std::vector<std::string>& QQApiArchivableClassNames();
