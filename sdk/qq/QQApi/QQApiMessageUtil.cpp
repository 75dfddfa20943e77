/*
 * Turns URLs the app is opened with into QQApiMessage objects, and packs texts into query items
 * for the other direction. An incoming URL is first offered to QQWebViewKit; otherwise it is split
 * by QQApiURLDecoder, routed by host to a request or a response, and for "/view" turned into a
 * content object by its file_type. Texts travel base64-encoded in the query, while image and file
 * bytes come from the large-data pasteboard through QQApiDatastore. The two sides therefore depend
 * on the same key spellings.
 */
#include "sdk/qq/QQApi/QQApiMessageUtil.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/net/URL.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/QQApi/QQWebViewKit.h"

// For "a=1&b&a=x=y" the pieces are "a=1", "b" and "a=x=y"; "b" is skipped and the last piece
// replaces the first, which leaves a -> "x=y".
std::map<std::string, std::string> QQApiURLDecoder::parseQuery(const std::string& query) {
    std::map<std::string, std::string> items;
    std::size_t start = 0;
    // After a trailing "&" start equals the size, where substr is still valid and gives an empty
    // piece that is skipped.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        std::string piece = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (auto equals = piece.find('='); equals != std::string::npos) {
            // Cutting at the first "=" keeps base64 padding in the value: "title=YQ==" gives
            // "YQ==".
            items[piece.substr(0, equals)] = piece.substr(equals + 1);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

std::shared_ptr<QQApiURLDecoder> QQApiURLDecoder::decoderWithUrl(const std::string& text) {
    auto url = pf::URL::create(text);
    if (!url) return nullptr;
    auto decoder = std::make_shared<QQApiURLDecoder>();
    decoder->mScheme = url->scheme();
    decoder->mHost = url->host();
    decoder->mPath = url->path();
    // Without a query the map stays empty, and messageWithUrlNoClipboard turns such a URL away.
    if (url->hasQuery()) decoder->mQueryItem = parseQuery(url->query());
    return decoder;
}

// Gives nullopt for a missing key but an empty text for "key=", so callers can tell them apart.
std::optional<std::string> QQApiURLDecoder::value(const std::string& key) const {
    auto found = mQueryItem.find(key);
    if (found == mQueryItem.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> QQApiURLEncoder::urlWithScheme(const std::optional<std::string>& scheme,
                                                          const std::optional<std::string>& host,
                                                          const std::optional<std::string>& path,
                                                          const QQQueryItems& queryItem) {
    if (!scheme) return std::nullopt;
    std::string text = *scheme + "://" + host.value_or("") + path.value_or("");
    if (queryItem.empty()) return text;
    text += "?";
    for (const auto& [key, value] : queryItem)
        text += key + "=" + value + "&";
    // The empty list has already returned, so the last character here is the "&" after the final
    // item.
    text.pop_back();
    return text;
}

// QQApiMessageAndUrlConverter

std::shared_ptr<QQApiMessage> QQApiMessageAndUrlConverter::messageWithUrl(const std::string& url) {
    return messageWithUrlNoClipboard(url);
}

std::shared_ptr<QQApiMessage> QQApiMessageAndUrlConverter::messageWithUrlNoClipboard(const std::string& url) {
    if (QQWebViewKit::canHanleOpenUrlFromSafari(url)) return QQWebViewKit::messageWithSafariUrl(url);
    auto decoder = QQApiURLDecoder::decoderWithUrl(url);
    if (!decoder || decoder->host().empty() || decoder->queryItem().empty()) return nullptr;
    if (decoder->host() == "request_from_qq") return messageWithRequestFromQQ(*decoder);
    if (decoder->host() == "response_from_qq") return messageWithResponseFromQQ(*decoder);
    return nullptr;
}

std::shared_ptr<QQApiMessage> QQApiMessageAndUrlConverter::messageWithUrlUsedClipboard(const std::string& url) {
    if (QQWebViewKit::canHanleOpenUrlFromSafari(url)) return QQWebViewKit::messageWithSafariUrl(url);
    auto decoder = QQApiURLDecoder::decoderWithUrl(url);
    if (!decoder) return nullptr;
    // Host and path play no part here. A missing key gives nullopt, which does not equal "true",
    // and the comparison is exact, so "TRUE" does not match either.
    if (decoder->value("NeedToGetData") == std::optional<std::string>("true")) {
        return QQApiDatastore::instance().getApiMessage();
    }
    return nullptr;
}

// "/pick" gives a message of type 3 without an object. "/view" gives a message of type 1 even when
// getObjectByUrl finds no object, so a non-null message does not promise a non-null object.
std::shared_ptr<QQApiMessage> QQApiMessageAndUrlConverter::messageWithRequestFromQQ(const QQApiURLDecoder& decoder) {
    if (decoder.path() == "/pick") return QQApiMessage::messageWithObject(nullptr, 3);
    if (decoder.path() == "/view") return QQApiMessage::messageWithObject(getObjectByUrl(decoder), 1);
    return nullptr;
}

namespace {

// A missing key and a text the base64 helper cannot turn into UTF-8 both end as nullopt.
std::optional<std::string> decodedText(const QQApiURLDecoder& decoder, const std::string& key) {
    auto value = decoder.value(key);
    if (!value) return std::nullopt;
    return QQOpenApiUtility::UTF8StringWithBase64String(*value);
}

// The dictionary may be null, as when there is no large data; that, a missing key and a value that
// is not Data all give nullopt.
QQBytes dataIn(const std::shared_ptr<pf::Dictionary>& dictionary, const char* key) {
    auto data = dictionary ? pf::as<pf::Data>(dictionary->objectForKey(key)) : nullptr;
    if (!data) return std::nullopt;
    return data->toString();
}

} // namespace

// The error code is taken as it stands in the query, while the two descriptions are base64.
// Missing entries stay absent in the result, and a message of type 6 is returned in every case.
std::shared_ptr<QQApiMessage> QQApiMessageAndUrlConverter::messageWithResponseFromQQ(const QQApiURLDecoder& decoder) {
    auto result = std::make_shared<QQApiResultObject>();
    result->setError(decoder.value("error"));
    result->setErrorDescription(decodedText(decoder, "error_description"));
    result->setExtendInfo(decodedText(decoder, "error_extend_info"));
    return QQApiMessage::messageWithObject(result, 6);
}

// Missing texts become empty, but a missing or unknown file_type gives null.
std::shared_ptr<QQApiObject> QQApiMessageAndUrlConverter::getObjectByUrl(const QQApiURLDecoder& decoder) {
    auto type = decoder.value("file_type");
    std::string title = decodedText(decoder, "title").value_or("");
    std::string description = decodedText(decoder, "description").value_or("");
    std::string link = decodedText(decoder, "url").value_or("");
    if (!type) return nullptr;
    const std::string& kind = *type;
    if (kind == "text") {
        auto text = QQApiTextObject::objectWithText(decodedText(decoder, "file_data").value_or(""));
        text->setTitle(title);
        text->setDescription(description);
        return text;
    }
    // Read only after the text kind has returned, so a text URL leaves the large-data pasteboard
    // alone.
    auto large = QQApiDatastore::instance().getApiLargeData();
    if (kind == "img" || kind == "image") {
        return QQApiImageObject::objectWithData(dataIn(large, "file_data"), dataIn(large, "previewimagedata"), title,
                                                description);
    }
    if (kind == "audio") {
        return QQApiAudioObject::objectWithURLPreviewImageData(link, title, description,
                                                               dataIn(large, "previewimagedata"));
    }
    if (kind == "video") {
        return QQApiVideoObject::objectWithURLPreviewImageData(link, title, description,
                                                               dataIn(large, "previewimagedata"));
    }
    if (kind == "news") {
        return QQApiNewsObject::objectWithURLPreviewImageData(link, title, description,
                                                              dataIn(large, "previewimagedata"));
    }
    if (kind == "url") {
        return QQApiURLObject::objectWithURLPreviewImageData(link, title, description,
                                                             dataIn(large, "previewimagedata"), 0);
    }
    if (kind == "file") {
        return QQApiExtendObject::objectWithData(dataIn(large, "file_data"), dataIn(large, "previewimagedata"), title,
                                                 description);
    }
    // This kind reads keys of its own from the dictionary, with the preview under
    // "previewimageData", not the "previewimagedata" used by the kinds above.
    if (kind == "common") return QQApiCommonContentObject::objectWithDictionary(large);
    return nullptr;
}

std::optional<std::string> QQApiMessageAndUrlConverter::urlWithMessage(const std::shared_ptr<QQApiMessage>&) {
    return std::nullopt;
}

std::optional<std::string> QQApiMessageAndUrlConverter::urlWithObject(const std::shared_ptr<QQApiObject>&, int) {
    return std::nullopt;
}

std::optional<std::string> QQApiMessageAndUrlConverter::urlWithQueryItem(const QQQueryItems&, int) {
    return std::nullopt;
}

namespace {

// Sets one item per key: an existing entry is overwritten in place, so the written order holds,
// and a new key goes to the end. An absent text changes nothing and does not remove an earlier
// entry.
void putBase64(const std::optional<std::string>& text, const std::string& key, QQQueryItems& items) {
    if (!text) return;
    std::string value = QQOpenApiUtility::base64EncodedStringWithData(*text);
    for (auto& entry : items) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    items.emplace_back(key, value);
}

} // namespace

void QQApiMessageAndUrlConverter::setTitle(const std::optional<std::string>& title,
                                           const std::optional<std::string>& description,
                                           const std::optional<std::string>& appName, QQQueryItems& queryItem) {
    putBase64(title, "title", queryItem);
    putBase64(description, "description", queryItem);
    putBase64(appName, "thirdAppDisplayName", queryItem);
}

void QQApiMessageAndUrlConverter::setTitle(const std::optional<std::string>& title,
                                           const std::optional<std::string>& description, QQQueryItems& queryItem) {
    // With no app name given, a "thirdAppDisplayName" already in the items stays as it is.
    setTitle(title, description, std::nullopt, queryItem);
}

void QQApiMessageAndUrlConverter::setPreviewImageData(const std::optional<std::string>& data, QQQueryItems& queryItem) {
    // Puts the image bytes into the query itself; setPasteBoardPrevImageData is the route through
    // the pasteboard.
    putBase64(data, "previewimageData", queryItem);
}

void QQApiMessageAndUrlConverter::setString(const std::optional<std::string>& text,
                                            const std::optional<std::string>& key, QQQueryItems& queryItem) {
    if (text && key) putBase64(text, *key, queryItem);
}

void QQApiMessageAndUrlConverter::setURL(const std::optional<std::string>& url, const std::optional<std::string>& key,
                                         QQQueryItems& queryItem) {
    auto text = smartURLString(url);
    if (text && key) putBase64(text, *key, queryItem);
}

// The keys for preview and file data must match those getObjectByUrl reads. With all three values
// absent, an empty dictionary is still handed to the datastore.
void QQApiMessageAndUrlConverter::setPasteBoardPrevImageData(const std::optional<std::string>& previewImageData,
                                                             const std::optional<std::string>& fileData,
                                                             const std::shared_ptr<pf::Array>& imageDataArray) {
    auto large = pf::MutableDictionary::create();
    if (previewImageData) large->setObject(pf::Data::create(*previewImageData), "previewimagedata");
    if (fileData) large->setObject(pf::Data::create(*fileData), "file_data");
    if (imageDataArray) large->setObject(imageDataArray, "image_data_list");
    QQApiDatastore::instance().setApiLargeData(large);
}

std::optional<std::string> QQApiMessageAndUrlConverter::smartURLString(const std::optional<std::string>& url) {
    return url;
}

std::shared_ptr<QQApiMessage> QQApiMessageUtil::messageWithURL(const std::string& url) {
    return QQApiMessageAndUrlConverter::messageWithUrl(url);
}

// Passes on the answer of urlWithMessage, which is nullopt for every message.
std::optional<std::string> QQApiMessageUtil::URLWithMessage(const std::shared_ptr<QQApiMessage>& message) {
    return QQApiMessageAndUrlConverter::urlWithMessage(message);
}
