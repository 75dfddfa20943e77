/*
 * Fills the QQ content objects and moves messages, ad items and their content through keyed
 * archives. A QQApiMessage does not archive its content directly: it wraps it in a
 * QQApiObjectCoderImpl, which stores a class name and then the fields of that kind. Reading looks
 * the name up in the same table, makes an empty object of the kind and fills it. Decoders replace
 * missing values with defaults and check the coder's error at the end, so null means a failed
 * archive, not an incomplete one.
 */
#include "sdk/qq/QQApi/QQApiObject.h"

#include <algorithm>

#include "platform/foundation/Array.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "sdk/qq/QQApi/QQPasteboard.h"

namespace {

// Writes the key even for an empty text; callers that want to leave it out test first.
void encodeText(pf::KeyedEncoder& coder, const std::string& text, const char* key) {
    coder.encodeObject(pf::String::create(text), key);
}

// An absent text writes no key, so decodeText gives nullopt again and absent stays distinct from
// empty.
void encodeOptionalText(pf::KeyedEncoder& coder, const std::optional<std::string>& text, const char* key) {
    if (text) encodeText(coder, *text, key);
}

void encodeData(pf::KeyedEncoder& coder, const QQBytes& bytes, const char* key) {
    if (bytes) coder.encodeBytes(*bytes, key);
}

// A text under the key; absent when missing; a value of another kind fails the decoder.
std::optional<std::string> decodeText(pf::KeyedDecoder& coder, const char* key) {
    pf::Id value = coder.decodeObject(key);
    if (!value) return std::nullopt;
    if (auto text = pf::as<pf::String>(value)) return text->utf8();
    // Callers mostly replace nullopt with an empty text, so a wrong type has to fail the coder
    // here or it would pass for a missing value.
    coder.failWithError(
        pf::Error::createWithDescription(pf::kCocoaErrorDomain, pf::KeyedDecoder::kReadCorruptError,
                                         std::string("The value for key '") + key + "' is not a string."));
    return std::nullopt;
}

QQBytes decodeData(pf::KeyedDecoder& coder, const char* key) {
    // Asking for the key first keeps absent bytes apart from empty ones.
    if (!coder.containsValueForKey(key)) return std::nullopt;
    std::string bytes = coder.decodeBytes(key);
    // Drops whatever a failed read returned; the caller finds the error on the coder.
    if (coder.error()) return std::nullopt;
    return bytes;
}

} // namespace

std::shared_ptr<QQApiTextObject> QQApiTextObject::objectWithText(std::string text) {
    auto object = std::make_shared<QQApiTextObject>();
    object->setText(std::move(text));
    return object;
}

// Sets every field, not just the given ones: the image list is cleared here, and
// initWithDataImageDataArray clears the preview. An object filled a second time therefore keeps
// nothing from the other form.
void QQApiExtendObject::initWithData(QQBytes data, QQBytes previewImageData, std::string title,
                                     std::string description) {
    mData = std::move(data);
    mPreviewImageData = std::move(previewImageData);
    setTitle(std::move(title));
    setDescription(std::move(description));
    mImageDataArray = nullptr;
}

void QQApiExtendObject::initWithDataImageDataArray(QQBytes data, std::string title, std::string description,
                                                   std::shared_ptr<pf::Array> imageDataArray) {
    mData = std::move(data);
    mPreviewImageData = std::nullopt;
    setTitle(std::move(title));
    setDescription(std::move(description));
    mImageDataArray = std::move(imageDataArray);
}

std::shared_ptr<QQApiURLObject> QQApiURLObject::objectWithURL(std::string url) {
    auto object = std::make_shared<QQApiURLObject>();
    object->setUrl(std::move(url));
    return object;
}

// Replaces the link, its texts and the content type together, but leaves a preview image set
// earlier in place.
void QQApiURLObject::setLink(std::string url, std::string title, std::string description, int targetContentType) {
    mUrl = std::move(url);
    setTitle(std::move(title));
    setDescription(std::move(description));
    mTargetContentType = targetContentType;
}

std::shared_ptr<QQApiPayObject> QQApiPayObject::objectWithOrderNo(std::string orderNo) {
    auto object = std::make_shared<QQApiPayObject>();
    object->setOrderNo(std::move(orderNo));
    return object;
}

std::shared_ptr<QQApiWPAObject> QQApiWPAObject::objectWithUin(std::string uin) {
    auto object = std::make_shared<QQApiWPAObject>();
    object->setUin(std::move(uin));
    return object;
}

// Either array may be null, and toDictionary then leaves its key out.
std::shared_ptr<QQApiCommonContentObject>
QQApiCommonContentObject::objectWithLayoutType(std::uint32_t layoutType, std::shared_ptr<pf::Array> textArray,
                                               std::shared_ptr<pf::Array> pictureArray, QQBytes previewImageData) {
    auto object = std::make_shared<QQApiCommonContentObject>();
    object->mLayoutType = layoutType;
    object->mPreviewImageData = std::move(previewImageData);
    object->mTextArray = std::move(textArray);
    object->mPictureDataArray = std::move(pictureArray);
    return object;
}

// Gives null when the value is not a dictionary or holds neither list; one of the two is enough. A
// missing preview stays absent and a missing layout type becomes 0.
std::shared_ptr<QQApiCommonContentObject> QQApiCommonContentObject::objectWithDictionary(const pf::Id& value) {
    auto dictionary = pf::as<pf::Dictionary>(value);
    if (!dictionary) return nullptr;
    pf::Id texts = dictionary->objectForKey("textArray");
    pf::Id pictures = dictionary->objectForKey("pictureArray");
    if (!texts && !pictures) return nullptr;
    QQBytes preview;
    if (auto data = pf::as<pf::Data>(dictionary->objectForKey("previewimageData"))) preview = data->toString();
    pf::Id layout = dictionary->objectForKey("layoutType");
    return objectWithLayoutType(layout ? static_cast<std::uint32_t>(layout->intValue()) : 0u, pf::as<pf::Array>(texts),
                                pf::as<pf::Array>(pictures), std::move(preview));
}

// The keys mirror those objectWithDictionary reads. The layout type is written in every case, but
// with both arrays null the result does not read back as an object, since at least one list is
// required there.
std::shared_ptr<pf::Dictionary> QQApiCommonContentObject::toDictionary() const {
    auto dictionary = pf::MutableDictionary::create();
    if (mTextArray) dictionary->setObject(mTextArray, "textArray");
    if (mPictureDataArray) dictionary->setObject(mPictureDataArray, "pictureArray");
    dictionary->setObject(pf::Number::numberWithUnsignedInt(mLayoutType), "layoutType");
    if (mPreviewImageData) dictionary->setObject(pf::Data::create(*mPreviewImageData), "previewimageData");
    return dictionary;
}

// The object may be null, as in the message for "/pick", and it is shared with the caller, not
// copied.
std::shared_ptr<QQApiMessage> QQApiMessage::messageWithObject(std::shared_ptr<QQApiObject> object, std::uint32_t type) {
    auto message = std::make_shared<QQApiMessage>();
    message->mObject = std::move(object);
    message->mType = type;
    return message;
}

// The flag is kept apart from the pointer: it records that a task was once set, and nothing here
// resets it, not even a null task.
void QQApiMessage::setAssociatedTask(const std::shared_ptr<QQApiTask>& task) {
    mAssociatedTask = task;
    mAssociated = true;
}

void QQApiMessage::encodeWithCoder(pf::KeyedEncoder& coder) const {
    coder.encodeInt32(1, "ApiVersion");
    // The unsigned type goes through a signed 32-bit field and is cast back on reading: 4294967295
    // is stored as -1 and comes back as 4294967295.
    coder.encodeInt32(static_cast<int>(mType), "type");
    QQApiObjectCoderImpl wrapper(mObject);
    // The content is an archive of its own, nested as bytes under "object". If that inner archive
    // cannot be made, the key is left out and the rest of the message is still written.
    if (auto bytes = pf::KeyedEncoder::archivedData(wrapper)) coder.encodeBytes(bytes->toString(), "object");
}

std::shared_ptr<QQApiMessage> QQApiMessage::initWithCoder(pf::KeyedDecoder& coder) {
    auto message = std::make_shared<QQApiMessage>();
    // A version of 0 or less gives a message with default fields, not null, unless the coder
    // reports an error.
    if (coder.decodeInt32("ApiVersion") <= 0) return coder.error() ? nullptr : message;
    message->mType = static_cast<std::uint32_t>(coder.decodeInt32("type"));
    // An archived object of another class makes the cast give null, and the message is then
    // returned without content.
    auto wrapper = std::dynamic_pointer_cast<QQApiObjectCoderImpl>(coder.decodeArchivedObject("object"));
    if (wrapper) message->mObject = wrapper->obj();
    return coder.error() ? nullptr : message;
}

namespace {

// The archived kinds, most specific first: the first a class belongs to decides its keys.
enum class ObjectKind { Text, Image, Extend, Audio, Video, News, URL, Result, Base };

struct KindName {
    ObjectKind kind;
    const char* name;
};

// Serves both directions: the encoder searches by kind, the decoder by name. Every ObjectKind
// needs a row, because the encoder uses the search result without testing for the end. Text has to
// stay first, as the decoder falls back to row 0 when no name is stored. A new kind also needs a
// case in kindOf, makeObject and both switches of QQApiObjectCoderImpl.
constexpr KindName kKindNames[] = {
    {ObjectKind::Text, QQApiTextObject::kClassName},     {ObjectKind::Image, QQApiImageObject::kClassName},
    {ObjectKind::Extend, QQApiExtendObject::kClassName}, {ObjectKind::Audio, QQApiAudioObject::kClassName},
    {ObjectKind::Video, QQApiVideoObject::kClassName},   {ObjectKind::News, QQApiNewsObject::kClassName},
    {ObjectKind::URL, QQApiURLObject::kClassName},       {ObjectKind::Result, QQApiResultObject::kClassName},
    {ObjectKind::Base, QQApiObject::kClassName},
};

// The order of the tests matters, because dynamic_cast also accepts subclasses. An image is an
// extend object too, so testing Extend first would archive it under the wrong name; audio, video
// and news stand before URL for the same reason. A class that matches no test counts as Base.
ObjectKind kindOf(const QQApiObject& object) {
    if (dynamic_cast<const QQApiTextObject*>(&object)) return ObjectKind::Text;
    if (dynamic_cast<const QQApiImageObject*>(&object)) return ObjectKind::Image;
    if (dynamic_cast<const QQApiExtendObject*>(&object)) return ObjectKind::Extend;
    if (dynamic_cast<const QQApiAudioObject*>(&object)) return ObjectKind::Audio;
    if (dynamic_cast<const QQApiVideoObject*>(&object)) return ObjectKind::Video;
    if (dynamic_cast<const QQApiNewsObject*>(&object)) return ObjectKind::News;
    if (dynamic_cast<const QQApiURLObject*>(&object)) return ObjectKind::URL;
    if (dynamic_cast<const QQApiResultObject*>(&object)) return ObjectKind::Result;
    return ObjectKind::Base;
}

// The switch has no default label, so compilers that check enum switches can point out a kind that
// was forgotten.
std::shared_ptr<QQApiObject> makeObject(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Text:
        return std::make_shared<QQApiTextObject>();
    case ObjectKind::Image:
        return std::make_shared<QQApiImageObject>();
    case ObjectKind::Extend:
        return std::make_shared<QQApiExtendObject>();
    case ObjectKind::Audio:
        return std::make_shared<QQApiAudioObject>();
    case ObjectKind::Video:
        return std::make_shared<QQApiVideoObject>();
    case ObjectKind::News:
        return std::make_shared<QQApiNewsObject>();
    case ObjectKind::URL:
        return std::make_shared<QQApiURLObject>();
    case ObjectKind::Result:
        return std::make_shared<QQApiResultObject>();
    case ObjectKind::Base:
        break;
    }
    return std::make_shared<QQApiObject>();
}

} // namespace

void QQApiObjectCoderImpl::encodeWithCoder(pf::KeyedEncoder& coder) const {
    // Without an object nothing is written, not even the type name.
    if (!mObj) return;
    ObjectKind kind = kindOf(*mObj);
    const char* name = std::find_if(std::begin(kKindNames), std::end(kKindNames), [&](const KindName& entry) {
                           return entry.kind == kind;
                       })->name;
    encodeText(coder, name, "objectType");
    coder.encodeInt32(1, "ApiVersion");
    // Title and description are common to all kinds and are written even when empty.
    encodeText(coder, mObj->title(), "title");
    encodeText(coder, mObj->description(), "description");
    switch (kind) {
    case ObjectKind::Text:
        encodeText(coder, static_cast<const QQApiTextObject&>(*mObj).text(), "text");
        break;
    case ObjectKind::Image:
    case ObjectKind::Extend: {
        // Image and Extend share their keys. The static_cast holds because kindOf has already
        // established the type with dynamic_cast.
        const auto& extend = static_cast<const QQApiExtendObject&>(*mObj);
        encodeData(coder, extend.data(), "data");
        encodeData(coder, extend.previewImageData(), "previewImageData");
        break;
    }
    case ObjectKind::Audio:
    case ObjectKind::Video:
    case ObjectKind::News:
    case ObjectKind::URL: {
        const auto& link = static_cast<const QQApiURLObject&>(*mObj);
        coder.encodeInt32(link.targetContentType(), "targetContentType");
        // An empty link is left out, and the decoder's default of "" restores it.
        if (!link.url().empty()) encodeText(coder, link.url(), "url");
        encodeData(coder, link.previewImageData(), "previewImageData");
        break;
    }
    case ObjectKind::Result: {
        const auto& result = static_cast<const QQApiResultObject&>(*mObj);
        encodeOptionalText(coder, result.error(), "error");
        encodeOptionalText(coder, result.errorDescription(), "errorDescription");
        break;
    }
    case ObjectKind::Base:
        break;
    }
}

// Tells three cases apart: no "objectType" is read as text, a known name selects its kind, and an
// unknown name gives a wrapper without an object. The last is not a failure, so a message with a
// kind unknown here still opens, only without content.
std::shared_ptr<QQApiObjectCoderImpl> QQApiObjectCoderImpl::initWithCoder(pf::KeyedDecoder& coder) {
    std::string type = decodeText(coder, "objectType").value_or("");
    int version = coder.decodeInt32("ApiVersion");
    const KindName* entry = nullptr;
    if (!coder.containsValueForKey("objectType")) {
        entry = &kKindNames[0];
    } else {
        for (const KindName& candidate : kKindNames) {
            if (type == candidate.name) {
                entry = &candidate;
                break;
            }
        }
    }
    // Stops before any object is made, for example when "objectType" holds something other than a
    // string.
    if (coder.error()) return nullptr;
    if (!entry) return std::make_shared<QQApiObjectCoderImpl>();
    auto object = makeObject(entry->kind);
    // Below version 1 the fields are not read, and the object keeps the defaults of its kind.
    if (version >= 1) {
        object->setTitle(decodeText(coder, "title").value_or(""));
        object->setDescription(decodeText(coder, "description").value_or(""));
        switch (entry->kind) {
        case ObjectKind::Text:
            static_cast<QQApiTextObject&>(*object).setText(decodeText(coder, "text").value_or(""));
            break;
        case ObjectKind::Image:
        case ObjectKind::Extend: {
            auto& extend = static_cast<QQApiExtendObject&>(*object);
            extend.setData(decodeData(coder, "data"));
            extend.setPreviewImageData(decodeData(coder, "previewImageData"));
            break;
        }
        case ObjectKind::Audio:
        case ObjectKind::Video:
        case ObjectKind::News:
        case ObjectKind::URL: {
            auto& link = static_cast<QQApiURLObject&>(*object);
            link.setTargetContentType(coder.decodeInt32("targetContentType"));
            // Stands in for the key the encoder leaves out when the link is empty.
            link.setUrl(decodeText(coder, "url").value_or(""));
            link.setPreviewImageData(decodeData(coder, "previewImageData"));
            break;
        }
        case ObjectKind::Result: {
            auto& result = static_cast<QQApiResultObject&>(*object);
            result.setError(decodeText(coder, "error"));
            result.setErrorDescription(decodeText(coder, "errorDescription"));
            break;
        }
        case ObjectKind::Base:
            break;
        }
    }
    // One check covers all the field reads above, since a failed read only leaves its error on the
    // coder. A partly filled object is never returned.
    if (coder.error()) return nullptr;
    return std::make_shared<QQApiObjectCoderImpl>(std::move(object));
}

void QQApiAdItem::encodeWithCoder(pf::KeyedEncoder& coder) const {
    coder.encodeInt32(mVersion, "version");
    encodeText(coder, mTitle, "title");
    encodeText(coder, mDescription, "desc");
    encodeData(coder, mImageData, "imgdata");
    // Left out when empty; reading turns the missing key back into an empty text.
    if (!mTarget.empty()) encodeText(coder, mTarget, "target");
}

std::shared_ptr<QQApiAdItem> QQApiAdItem::initWithCoder(pf::KeyedDecoder& coder) {
    auto item = std::make_shared<QQApiAdItem>();
    // Fields are read for version 1 alone. Any other version gives an item with default values,
    // which is still non-null as long as the coder has no error.
    if (coder.decodeInt32("version") == 1) {
        item->mTitle = decodeText(coder, "title").value_or("");
        item->mDescription = decodeText(coder, "desc").value_or("");
        item->mImageData = decodeData(coder, "imgdata");
        item->mTarget = decodeText(coder, "target").value_or("");
    }
    return coder.error() ? nullptr : item;
}

// Text, image and the other content classes are not registered, because QQApiObjectCoderImpl
// carries them under its own "objectType" name. Keep this list in step with
// QQApiArchivableClassNames.
void QQApiRegisterArchivableClasses() {
    pf::ClassRegistry::registerClass(QQApiMessage::kClassName, std::make_shared<pf::CodingClassOf<QQApiMessage>>());
    pf::ClassRegistry::registerClass(QQApiObjectCoderImpl::kClassName,
                                     std::make_shared<pf::CodingClassOf<QQApiObjectCoderImpl>>());
    pf::ClassRegistry::registerClass(QQApiAdItem::kClassName, std::make_shared<pf::CodingClassOf<QQApiAdItem>>());
    pf::ClassRegistry::registerClass(QQDataArray::kClassName, std::make_shared<pf::CodingClassOf<QQDataArray>>());
    pf::ClassRegistry::registerClass(QQPluginMetadata::kClassName,
                                     std::make_shared<pf::CodingClassOf<QQPluginMetadata>>());
}

// Built on the first call and kept for the rest of the run, so the returned reference may be held.
const std::vector<std::string>& QQApiArchivableClassNames() {
    static const std::vector<std::string> names{QQApiMessage::kClassName, QQApiObjectCoderImpl::kClassName,
                                                QQApiAdItem::kClassName, QQDataArray::kClassName,
                                                QQPluginMetadata::kClassName};
    return names;
}
