/*
 * Fills in request header fields and reads the length and media type out of a reply's header
 * fields. The reply's values are parsed once, in the constructor, and its accessors then hand out
 * the stored results.
 */
#include "platform/net/URLRequest.h"

#include "platform/foundation/AsciiText.h"
#include "platform/net/MimeType.h"
#include "platform/net/URL.h"

#include <cstdlib>

namespace pf {

URLRequest::URLRequest(std::shared_ptr<URL> url, URLRequestCachePolicy cachePolicy, double timeoutInterval)
    : mURL(std::move(url)), mTimeout(timeoutInterval), mCachePolicy(cachePolicy) {}

URLRequest URLRequest::requestWithURLString(const std::string& text) {
    return URLRequest(URL::create(text));
}

void URLRequest::setValueForHTTPHeaderField(const std::string& value, const std::string& field) {
    mHeaders.set(field, value);
}

void URLRequest::addValueForHTTPHeaderField(const std::string& value, const std::string& field) {
    if (const std::string* present = mHeaders.find(field)) {
        // The joined text is built before set() runs, so `present` is read while it still points
        // at the old value: "a" and then "b" give "a,b".
        mHeaders.set(field, *present + "," + value);
    } else {
        mHeaders.set(field, value);
    }
}

HTTPURLResponse::HTTPURLResponse(std::shared_ptr<URL> url, int statusCode, HTTPHeaders headerFields)
    : mURL(std::move(url)), mStatusCode(statusCode), mFields(std::move(headerFields)) {
    // Looks in mFields because headerFields has been moved from by now. Text without leading
    // digits, or a negative number, leaves the length at kUnknownLength.
    if (const std::string* length = mFields.find("Content-Length")) {
        char* end = nullptr;
        long long value = std::strtoll(length->c_str(), &end, 10);
        if (end != length->c_str() && value >= 0) mExpectedLength = value;
    }
    if (const std::string* type = mFields.find("Content-Type")) {
        parseContentType(*type, &mMimeType, &mTextEncodingName);
        // Lowercases the media type so that it can be compared directly; the charset keeps the
        // case parseContentType() gave it.
        mMimeType = asciiLowercase(mMimeType);
    }
}

} // namespace pf
