/*
 * Runs one HTTP request and gives its reply, raw and parsed, to a weakly held delegate. connect
 * composes address, headers and body from the parameters, and connectWithRequest opens the
 * connection. Events come back through ConnectionDelegate: data gathers in mResponseText until
 * didFinishLoading or didFail reports the outcome and releases the connection. Nothing here keeps
 * the request alive between events, so its creator must hold it until it ends.
 */
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovRequest/ZozirovRequest.h"

#include <vector>

#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "platform/net/TextEncoding.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/graphics/UIImage.h"

namespace {

// Images and raw data cannot be written as text pairs: they are left out of a query and turn a
// POST body into multipart.
bool isUpload(const pf::Id& value) {
    return pf::is<pf::UIImage>(value) || pf::is<pf::Data>(value);
}

std::string escapedPair(const pf::Id& key, const pf::Id& value) {
    // The key is written unescaped; only the value is escaped.
    return key->stringValue() + "=" + pf::percentEscape(value->stringValue(), pf::kPercentEscapeReservedCharacters);
}

// A name written between double quotes in a multipart header, CR, LF and the quote encoded.
std::string quotedName(const std::string& name) {
    return "\"" + pf::escapeQuotedPartName(name) + "\"";
}

std::string nonEmptyString(const pf::Dictionary& params, std::string_view key) {
    auto text = params.stringForKey(key);
    return text ? text->utf8() : std::string();
}

} // namespace

// Passes the connection's events on to the request. The reference is weak so that request,
// connection and delegate form no ownership cycle; an event that comes after the request is gone
// is dropped.
class ZozirovRequest::ConnectionDelegate : public pf::URLConnectionDelegate {
public:
    explicit ConnectionDelegate(std::weak_ptr<ZozirovRequest> request) : mRequest(std::move(request)) {}
    void connectionDidReceiveResponse(pf::URLConnection&, const std::shared_ptr<pf::HTTPURLResponse>& r) override {
        if (auto request = mRequest.lock()) request->didReceiveResponse(r);
    }
    void connectionDidReceiveData(pf::URLConnection&, const std::string& data) override {
        if (auto request = mRequest.lock()) request->didReceiveData(data);
    }
    void connectionDidSendBodyData(pf::URLConnection&, long long written, long long total,
                                   long long expected) override {
        if (auto request = mRequest.lock()) request->didSendBodyData(written, total, expected);
    }
    void connectionDidFinishLoading(pf::URLConnection&) override {
        if (auto request = mRequest.lock()) request->didFinishLoading();
    }
    void connectionDidFailWithError(pf::URLConnection&, const std::shared_ptr<pf::Error>& error) override {
        if (auto request = mRequest.lock()) request->didFail(error);
    }

private:
    std::weak_ptr<ZozirovRequest> mRequest;
};

ZozirovRequest::ZozirovRequest() = default;

ZozirovRequest::~ZozirovRequest() {
    // Dropping the last reference to a request therefore stops its transfer.
    if (mConnection) mConnection->cancel();
}

std::shared_ptr<ZozirovRequest>
ZozirovRequest::getRequestWithParams(const std::shared_ptr<pf::Dictionary>& params, const std::string& httpMethod,
                                     const std::shared_ptr<ZozirovRequestDelegate>& delegate,
                                     const std::string& requestURL) {
    auto request = std::make_shared<ZozirovRequest>();
    request->mDelegate = delegate;
    request->mUrl = requestURL;
    request->mHttpMethod = httpMethod;
    // A dictionary of its own, so parameters added to the request later do not show up in the
    // caller's. Null parameters become an empty one.
    request->mParams =
        pf::MutableDictionary::create(params ? params->keyObjectPairs() : std::vector<std::pair<pf::Id, pf::Id>>{});
    return request;
}

const std::shared_ptr<pf::MutableDictionary>& ZozirovRequest::params() {
    if (!mParams) mParams = pf::MutableDictionary::dictionaryWithCapacity(3);
    return mParams;
}

const std::shared_ptr<pf::MutableDictionary>& ZozirovRequest::httpHeaders() {
    if (!mHttpHeaders) mHttpHeaders = pf::MutableDictionary::dictionaryWithCapacity(3);
    return mHttpHeaders;
}

std::string ZozirovRequest::serializeURL(const std::string& url, const std::shared_ptr<pf::Dictionary>& params,
                                         const std::string& /*httpMethod*/) {
    std::string pairs;
    if (params) {
        for (const auto& [key, value] : params->keyObjectPairs()) {
            if (isUpload(value)) continue;
            // The test looks at the text written so far, not at the position, so a skipped upload
            // leaves no stray "&".
            if (!pairs.empty()) pairs += "&";
            pairs += escapedPair(key, value);
        }
    }
    auto parsed = pf::URL::create(url);
    bool hasQuery = parsed ? parsed->hasQuery() : url.find('?') != std::string::npos;
    return url + (hasQuery ? "&" : "?") + pairs;
}

void ZozirovRequest::connect() {
    std::string address = mUrl;
    // Only "GET", in exactly this spelling, carries the parameters in the address; "POST" puts
    // them into the body below.
    if (mHttpMethod == "GET") address = serializeURL(mUrl, params(), mHttpMethod);
    pf::URLRequest request(pf::URL::create(address), pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                           kTimeoutInterval);
    request.setValueForHTTPHeaderField(kUserAgent, "User-Agent");
    request.setHTTPMethod(mHttpMethod);
    std::string skey = nonEmptyString(*params(), "skey");
    std::string uin = nonEmptyString(*params(), "uin");
    // The cookie is sent only when both values are present and not empty.
    if (!skey.empty() && !uin.empty()) request.setValueForHTTPHeaderField("_uin=" + uin + ";_oskey=" + skey, "Cookie");
    // The caller's headers are set after the user agent and the cookie but before the multipart
    // content type. Entries whose key or value is not a string are passed over.
    for (const auto& [key, value] : httpHeaders()->keyObjectPairs()) {
        auto field = pf::as<pf::String>(key);
        auto text = pf::as<pf::String>(value);
        if (field && text) request.setValueForHTTPHeaderField(text->utf8(), field->utf8());
    }
    if (mHttpMethod == "POST") {
        // A single upload among the parameters makes the whole body multipart.
        bool multipart = false;
        for (const auto& [key, value] : params()->keyObjectPairs())
            multipart = multipart || isUpload(value);
        if (multipart) {
            // The boundary named here must be the one generatePostBody writes, or the server
            // cannot split the parts.
            request.setValueForHTTPHeaderField(std::string("multipart/form-data; boundary=") + kBoundary,
                                               "Content-Type");
            request.setHTTPBody(generatePostBody());
        } else {
            request.setHTTPBody(generateOtherPostBody());
        }
    }
    connectWithRequest(request);
}

void ZozirovRequest::connectWithRequest(const pf::URLRequest& request) {
    auto delegate = mDelegate.lock();
    // The delegate hears of the start before the connection exists, so a callback arriving from
    // the connection cannot come first.
    if (delegate) delegate->requestLoading(*this);
    mConnection =
        pf::URLConnection::connectionWithRequest(request, std::make_shared<ConnectionDelegate>(weak_from_this()));
}

void ZozirovRequest::cancel() {
    if (mConnection) {
        mConnection->cancel();
        mConnection.reset();
    }
    // Forgetting the delegate silences any later report, also that of a new connect on the same
    // request.
    mDelegate.reset();
}

void ZozirovRequest::release() {
    // Unlike cancel, this keeps the delegate and does not cancel the connection explicitly.
    mResponseText.clear();
    mConnection.reset();
}

void ZozirovRequest::didReceiveResponse(const std::shared_ptr<pf::HTTPURLResponse>& response) {
    // Each response starts an empty text, so data collected under an earlier response of the same
    // connection is discarded.
    mResponseText.clear();
    if (auto delegate = mDelegate.lock()) delegate->requestDidReceiveResponse(*this, response);
}

void ZozirovRequest::didReceiveData(const std::string& data) {
    mResponseText += data;
}

void ZozirovRequest::didSendBodyData(long long written, long long total, long long expected) {
    if (auto delegate = mDelegate.lock())
        delegate->requestDidSendBodyData(*this, static_cast<int>(written), static_cast<int>(total),
                                         static_cast<int>(expected));
}

void ZozirovRequest::didFinishLoading() {
    // A delegate may drop the last outside reference during the callback; this one keeps the
    // object alive until release has run.
    auto self = shared_from_this();
    // Moved into a local so that a delegate calling release or cancel does not clear the text it
    // is being given.
    std::string body = std::move(mResponseText);
    handleResponseData(body);
    release();
}

void ZozirovRequest::didFail(const std::shared_ptr<pf::Error>& error) {
    auto self = shared_from_this();
    failWithError(error);
    release();
}

void ZozirovRequest::handleResponseData(const std::string& data) {
    auto delegate = mDelegate.lock();
    if (!delegate) return;
    // The raw reply is delivered first and regardless of whether it parses.
    delegate->requestDidLoadRawResponse(*this, data);
    // Parsing is skipped when the delegate takes neither a result nor an error.
    if (!delegate->respondsToDidLoad() && !delegate->respondsToDidFailWithError()) return;
    std::shared_ptr<pf::Error> error;
    pf::Id result = parseJsonResponse(data, &error);
    // The error decides, not the result, because parseJsonResponse can return a dictionary and set
    // an error as well.
    if (error) {
        failWithError(error);
    } else if (delegate->respondsToDidLoad() && mDelegate.lock()) {
        // The delegate was looked up again just before, since the raw-reply callback may have
        // called cancel, which clears mDelegate; failWithError makes the same check.
        delegate->requestDidLoad(*this, result, data);
    }
}

pf::Id ZozirovRequest::parseJsonResponse(const std::string& data, std::shared_ptr<pf::Error>* error) {
    // Bytes in neither encoding count as an empty text.
    std::string text = decodeReplyText(data).value_or("");
    // The bare words are handled before the JSON parser: "true" becomes a dictionary with
    // "result", "false" an error. The match is exact, so surrounding spaces prevent it.
    if (text == "true") return pf::Dictionary::create({{"result", pf::String::create("true")}});
    if (text == "false") {
        if (error) {
            *error = formError(kServerErrorCode,
                               pf::Dictionary::create({{"error_msg", pf::String::create("This operation can not be "
                                                                                        "completed")}}));
        }
        return nullptr;
    }
    pf::Id result = ZCOSDKSRJSON::create()->objectWithString(pf::String::create(text));
    auto dictionary = pf::as<pf::Dictionary>(result);
    // Other values, such as an array, are returned without a look for error keys.
    if (!dictionary) return result;
    // "error" takes precedence: a reply with both "error" and "error_code" 5 gives
    // kServerErrorCode, not 5. A caller passing no error pointer gets the dictionary itself.
    if (dictionary->objectForKey("error")) {
        if (error) {
            *error = formError(kServerErrorCode, dictionary);
            return nullptr;
        }
    } else if (auto code = dictionary->objectForKey("error_code")) {
        if (error) {
            *error = formError(code->intValue(), dictionary);
            return nullptr;
        }
    } else if (error && (dictionary->objectForKey("error_msg") || dictionary->objectForKey("error_reason"))) {
        *error = formError(kServerErrorCode, dictionary);
    }
    // With only "error_msg" or "error_reason" present the error is set and the dictionary is
    // returned too, so callers must test the error first.
    return dictionary;
}

std::optional<std::string> ZozirovRequest::decodeReplyText(const std::string& data) {
    std::string text;
    // UTF-8 has to come first: its multi-byte text can often be read as GB18030 too, but with the
    // wrong characters.
    if (pf::TextEncoding::utf8().decode(data, &text)) return text;
    auto gb18030 = pf::TextEncoding::fromIANAName("GB18030");
    if (gb18030 && gb18030->decode(data, &text)) return text;
    return std::nullopt;
}

std::shared_ptr<pf::Error> ZozirovRequest::formError(long code, const std::shared_ptr<pf::Dictionary>& userInfo) {
    return pf::Error::create(kErrorDomain, code, userInfo);
}

void ZozirovRequest::failWithError(const std::shared_ptr<pf::Error>& error) {
    auto delegate = mDelegate.lock();
    if (delegate && delegate->respondsToDidFailWithError()) delegate->requestDidFailWithError(*this, error);
}

std::string ZozirovRequest::generateOtherPostBody() const {
    std::string body;
    if (!mParams) return body;
    for (const auto& [key, value] : mParams->keyObjectPairs()) {
        if (!body.empty()) body += "&";
        utfAppendBody(body, escapedPair(key, value));
    }
    return body;
}

std::string ZozirovRequest::generatePostBody() const {
    // The line break in front belongs to the delimiter, not to the part before it. The opening
    // boundary has none, as nothing precedes it.
    const std::string separator = std::string("\r\n--") + kBoundary + "\r\n";
    std::string body = std::string("--") + kBoundary + "\r\n";
    // Uploads are held back until the loop ends, because "filename" may come after them in the
    // dictionary.
    std::vector<std::pair<pf::Id, pf::Id>> files;
    std::string fileName;
    int parts = 0;
    auto params = mParams ? mParams->keyObjectPairs() : std::vector<std::pair<pf::Id, pf::Id>>{};
    for (const auto& [key, value] : params) {
        if (isUpload(value)) {
            files.emplace_back(key, value);
            continue;
        }
        // A string under "filename" becomes no part of its own; it names every uploaded file. With
        // a value of another type it is an ordinary field.
        if (key->stringValue() == "filename" && pf::is<pf::String>(value)) {
            fileName = value->stringValue();
            continue;
        }
        if (parts++ > 0) body += separator;
        utfAppendBody(body, "Content-Disposition: form-data; name=" + quotedName(key->stringValue()) + "\r\n\r\n");
        utfAppendBody(body, value->stringValue());
    }
    if (fileName.empty()) fileName = "picture";
    for (const auto& [key, value] : files) {
        // The count runs on from the fields, so the first file gets no separator only when no
        // field was written.
        if (parts++ > 0) body += separator;
        utfAppendBody(body, "Content-Disposition: form-data; name=" + quotedName(key->stringValue()) +
                                "; filename=" + quotedName(fileName) + "\r\n");
        // Raw data is labelled as JPEG too, and its bytes are added unchanged; only images are
        // encoded here.
        utfAppendBody(body, "Content-Type: image/jpeg\r\n\r\n");
        if (auto image = std::dynamic_pointer_cast<const pf::UIImage>(value)) {
            auto jpeg = pf::UIImageJPEGRepresentation(image, kJPEGQuality);
            // When encoding yields nothing, the part stays in the body with its headers and no
            // content.
            if (jpeg) body += jpeg->view();
        } else if (auto data = pf::as<pf::Data>(value)) {
            body += data->view();
        }
    }
    // The two hyphens after the boundary mark the end of the body.
    body += std::string("\r\n--") + kBoundary + "--\r\n";
    return body;
}
