/*
 * Builds one HTTP request from a parameter dictionary, runs it on a connection and reports the
 * outcome once through a result block. The static builders choose between a plain fetch, a query
 * string, a form body and a multipart body. From start() on, control passes to the connection's
 * callbacks, which collect bytes in mResponseData and end in deliver(). mDone is the shared guard:
 * deliver(), cancel() and a start() that finds the operation cancelled set it, and deliver() does
 * nothing once it is true. The object must be owned by a shared_ptr before start(), which hands
 * itself to the connection as delegate.
 */
#include "sdk/social/api/VDSocialRequestOperation.h"

#include "codecs/json/VDSocialJSONCodec.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/net/URLErrors.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/core/VDSocialLog.h"
#include "sdk/social/core/VDSocialUtility.h"

namespace {
constexpr const char* kCRLF = "\r\n";

// The URL builder, the multipart builder and the POST type check share this test, so they agree on
// which values are files and which can be written as text.
bool isFileValue(const pf::Id& value) {
    return pf::is<pf::UIImage>(value) || pf::is<pf::Data>(value);
}

// The length is passed explicitly because image and file bytes may contain zeros, which would end
// a C string early.
std::string bytesOf(const pf::Data& data) {
    return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
}
} // namespace

std::shared_ptr<VDSocialRequestOperation> VDSocialRequestOperation::createRequestWithPlatformType(
    std::optional<std::string> platform, std::string url, std::string httpMethod,
    std::shared_ptr<const pf::Dictionary> params, VDSocialResult result) {
    return std::make_shared<VDSocialRequestOperation>(std::move(platform), std::move(url), std::move(httpMethod),
                                                      std::move(params), std::move(result));
}

VDSocialRequestOperation::VDSocialRequestOperation(std::optional<std::string> platform, std::string url,
                                                   std::string httpMethod, std::shared_ptr<const pf::Dictionary> params,
                                                   VDSocialResult result)
    : mPlatform(std::move(platform)), mUrl(std::move(url)), mHttpMethod(std::move(httpMethod)),
      mParams(std::move(params)), mCallback(std::move(result)) {}

// One file value is enough to turn the whole POST into a multipart one. An empty dictionary gives
// false and so takes the plain form body.
bool VDSocialRequestOperation::isKindOfUploadFile(const pf::Dictionary& params) {
    for (const auto& [key, value] : params.keyObjectPairs()) {
        if (isFileValue(value)) {
            return true;
        }
    }
    return false;
}

// Appends the text parameters to a URL that may already have a query: k=v turns "/a" into "/a?k=v"
// and "/a?x=1" into "/a?x=1&k=v". File values are left out whatever the method, and the log line
// is written for GET alone.
std::string VDSocialRequestOperation::serializeURL(const std::string& url, const pf::Dictionary& params,
                                                   const std::string& httpMethod) {
    std::string separator = url.find('?') != std::string::npos ? "&" : "?";
    std::string pairs;
    for (const auto& [key, value] : params.keyObjectPairs()) {
        if (isFileValue(value)) {
            if (httpMethod == "GET") {
                VDS_LOG("can not use GET to upload a file");
            }
            continue;
        }
        // Testing the text built so far, not the loop index, keeps a skipped file value from
        // leaving a stray "&" in front of the first pair.
        if (!pairs.empty()) {
            pairs += "&";
        }
        pairs += pf::stringValue(key) + "=" +
                 pf::percentEscape(pf::stringValue(value), pf::kPercentEscapeReservedCharacters);
    }
    return url + separator + pairs;
}

// Joins the pairs as k1=v1&k2=v2 and treats every value as text. The caller must therefore have
// ruled out file values with isKindOfUploadFile(). An empty dictionary gives an empty body.
std::string VDSocialRequestOperation::generateNoFilePostBody(const pf::Dictionary& params) {
    std::string body;
    for (const auto& [key, value] : params.keyObjectPairs()) {
        if (!body.empty()) {
            body += "&";
        }
        body += pf::stringValue(key) + "=" + VDSocialUtility::encodeString(pf::stringValue(value));
    }
    return body;
}

// Writes text parts first and file parts after them. With B as boundary, a text value t and files
// f and g, the sequence is --B, t, --B, f, --B, g, --B--. It needs at least one file, which
// getAlreadyRequestWithUrl() has checked, since the closing delimiter is written only after files.
std::string VDSocialRequestOperation::generateFilePostBody(const pf::Dictionary& params) {
    const std::string boundary = kBoundary;
    std::string body = "--" + boundary + kCRLF;
    std::vector<std::pair<std::string, pf::Id>> files;
    for (const auto& [key, value] : params.keyObjectPairs()) {
        // The key ends up inside a quoted header value, so it is escaped before use. File parts
        // carry the same escaped name through the files list.
        std::string name = pf::escapeQuotedPartName(pf::stringValue(key));
        if (isFileValue(value)) {
            // Files are held back until all text parts are written, because only the file loop
            // leaves out the delimiter after its last part.
            files.emplace_back(name, value);
            continue;
        }
        body += "Content-Disposition: form-data; name=\"" + name + "\"" + kCRLF + kCRLF;
        // Each text part ends by opening the next one. The first file part can therefore start
        // straight away, and only later files need a delimiter of their own.
        body += pf::stringValue(value) + kCRLF + "--" + boundary + kCRLF;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, value] = files[i];
        if (i > 0) {
            body += std::string(kCRLF) + "--" + boundary + kCRLF;
        }
        if (auto image = pf::as<pf::UIImage>(value)) {
            body += "Content-Disposition: form-data; name=\"" + name + "\";filename=\"file.png\"" + kCRLF;
            body +=
                std::string("Content-Type: image/png") + kCRLF + "Content-Transfer-Encoding: binary" + kCRLF + kCRLF;
            auto jpeg = pf::UIImageJPEGRepresentation(image, 1.0);
            // If the image cannot be encoded, the part keeps its headers and gets an empty body,
            // so the delimiters around it stay valid.
            if (jpeg) {
                body += bytesOf(*jpeg);
            }
        } else if (auto data = pf::as<pf::Data>(value)) {
            body += "Content-Disposition: form-data; name=\"" + name + "\";filename=\"file\"" + kCRLF;
            body += std::string("Content-Type: content/unknown") + kCRLF + "Content-Transfer-Encoding: binary" + kCRLF +
                    kCRLF;
            body += bytesOf(*data);
        }
    }
    if (!files.empty()) {
        body += std::string(kCRLF) + "--" + boundary + "--";
    }
    return body;
}

// Null and empty parameters differ here. Null fetches the URL untouched, while an empty dictionary
// still goes through the POST or query branch. The comparison with "POST" is case-sensitive, and
// any other method carries its parameters in the URL.
pf::URLRequest VDSocialRequestOperation::getAlreadyRequestWithUrl(const std::string& url, const std::string& httpMethod,
                                                                  const std::shared_ptr<const pf::Dictionary>& params) {
    pf::URLRequest request;
    if (!params) {
        request = pf::URLRequest::requestWithURLString(url);
    } else if (httpMethod == "POST") {
        request =
            pf::URLRequest(pf::URL::create(url), pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeout);
        if (isKindOfUploadFile(*params)) {
            // The header must name the same boundary that generateFilePostBody() writes, or the
            // receiver cannot split the body. Both take it from kBoundary.
            request.setValueForHTTPHeaderField(std::string("multipart/form-data; boundary=") + kBoundary,
                                               "Content-Type");
            request.setHTTPBody(generateFilePostBody(*params));
        } else {
            request.setHTTPBody(generateNoFilePostBody(*params));
        }
    } else {
        request = pf::URLRequest(pf::URL::create(serializeURL(url, *params, httpMethod)),
                                 pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeout);
    }
    // Without parameters the method is forced to GET, whatever the caller asked for.
    request.setHTTPMethod(params ? httpMethod : "GET");
    request.setValueForHTTPHeaderField(kUserAgent, "User-Agent");
    return request;
}

void VDSocialRequestOperation::start() {
    // An operation cancelled while still queued finishes without opening a connection or calling
    // its block.
    if (isCancelled()) {
        mDone = true;
        finish();
        return;
    }
    setExecuting(true);
    auto request = getAlreadyRequestWithUrl(mUrl, mHttpMethod, mParams);
    auto self = std::static_pointer_cast<VDSocialRequestOperation>(shared_from_this());
    mConnection = pf::URLConnection::connectionWithRequest(request, self);
    // With no connection there will be no delegate callback, so the failure is delivered from
    // here. Otherwise the operation would never finish.
    if (!mConnection) {
        deliver(VDSocialStatusFailure, nullptr,
                pf::Error::createWithDescription(pf::kURLErrorDomain, pf::kURLErrorBadURL, "bad URL: " + mUrl));
    }
}

// Sets mDone and drops the block before touching the connection, so a late connection event that
// reaches deliver() returns at once. The result block is not told about the cancellation.
void VDSocialRequestOperation::cancel() {
    pf::Operation::cancel();
    mDone = true;
    mCallback = nullptr;
    if (mConnection) {
        mConnection->cancel();
        mConnection.reset();
    }
    // An operation that is not executing is not finished here; if it is started later, the
    // cancellation check in start() finishes it.
    if (isExecuting()) {
        finish();
    }
}

void VDSocialRequestOperation::connectionDidReceiveResponse(pf::URLConnection&,
                                                            const std::shared_ptr<pf::HTTPURLResponse>&) {
    // One load can announce more than one response, so bytes gathered for an earlier one are
    // dropped and the buffer holds only what follows the latest.
    mResponseData.clear();
}

void VDSocialRequestOperation::connectionDidReceiveData(pf::URLConnection&, const std::string& data) {
    mResponseData += data;
}

// Success is judged by the body alone, as the HTTP response object is not looked at. Without
// parameters the bytes are passed on raw. Otherwise the body must decode as JSON and must not be a
// dictionary with an error_code.
void VDSocialRequestOperation::connectionDidFinishLoading(pf::URLConnection&) {
    if (!mParams) {
        deliver(VDSocialStatusSuccess, pf::Data::create(mResponseData), nullptr);
        return;
    }
    auto data = pf::Data::create(mResponseData);
    pf::Id decoded = VDSocialJSONDecoder::decoder()->objectWithData(data.get());
    if (!decoded) {
        // A reply that is not JSON carries neither a result nor a usable error: it is a failure of its own.
        deliver(VDSocialStatusFailure, nullptr,
                pf::Error::createWithDescription(pf::kURLErrorDomain, pf::kURLErrorCannotParseResponse,
                                                 "The social open API's reply is not JSON"));
        return;
    }
    // Only a dictionary can hold error_code. A reply whose top level is something else, such as an
    // array, gives a null pointer here and counts as success.
    auto dictionary = pf::as<pf::Dictionary>(decoded);
    if (dictionary && dictionary->objectForKey("error_code")) {
        deliver(VDSocialStatusFailure, nullptr, VDSocialError::errorWithResponseInfo(*dictionary));
        return;
    }
    deliver(VDSocialStatusSuccess, decoded, nullptr);
}

void VDSocialRequestOperation::connectionDidFailWithError(pf::URLConnection&, const std::shared_ptr<pf::Error>& error) {
    deliver(VDSocialStatusFailure, nullptr, error);
}

// The single exit for success and failure. The first call wins, and later ones return before
// touching any state.
void VDSocialRequestOperation::deliver(int status, const pf::Id& response, const std::shared_ptr<pf::Error>& error) {
    if (mDone) {
        return;
    }
    mDone = true;
    // The block is moved to a local and the member cleared explicitly, so the operation no longer
    // holds it, whatever the block does while it runs.
    auto callback = std::move(mCallback);
    mCallback = nullptr;
    if (callback) {
        callback(status, mPlatform, response, error);
    }
    mResponseData.clear();
    mConnection.reset();
    // Comes last, so the block has returned and the connection is released before the operation
    // counts as finished.
    finish();
}
