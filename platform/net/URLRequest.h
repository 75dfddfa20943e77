#pragma once

#include "platform/net/HTTPHeaders.h"

#include <memory>
#include <string>

namespace pf {

class URL;

// How a request may use cached replies. There is no reply cache: the policy is only recorded.
enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

// One URL request: the URL, the method ("GET" unless set), the header fields in the order they were first set,
// the body bytes, the time-out (seconds without progress before the load fails; 60 by default) and the cache
// policy. A plain value.
class URLRequest {
public:
    static constexpr double kDefaultTimeoutInterval = 60;

    URLRequest() = default;
    explicit URLRequest(std::shared_ptr<URL> url,
                        URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
                        double timeoutInterval = kDefaultTimeoutInterval);
    // The request for the URL text; its URL is null when the text is no URL.
    static URLRequest requestWithURLString(const std::string& text);

    const std::shared_ptr<URL>& url() const { return mURL; }
    void setURL(std::shared_ptr<URL> url) { mURL = std::move(url); }
    const std::string& httpMethod() const { return mMethod; }
    void setHTTPMethod(std::string method) { mMethod = std::move(method); }

    // Replaces the field's value (keeping its place), or adds the field at the end.
    void setValueForHTTPHeaderField(const std::string& value, const std::string& field);
    // Adds to a present field as "old,new"; otherwise as setValueForHTTPHeaderField.
    void addValueForHTTPHeaderField(const std::string& value, const std::string& field);
    std::string valueForHTTPHeaderField(const std::string& field) const { return mHeaders.get(field); }
    const HTTPHeaders& allHTTPHeaderFields() const { return mHeaders; }
    void setAllHTTPHeaderFields(HTTPHeaders fields) { mHeaders = std::move(fields); }

    const std::string& httpBody() const { return mBody; }
    void setHTTPBody(std::string body) { mBody = std::move(body); }

    double timeoutInterval() const { return mTimeout; }
    void setTimeoutInterval(double seconds) { mTimeout = seconds; }
    URLRequestCachePolicy cachePolicy() const { return mCachePolicy; }
    void setCachePolicy(URLRequestCachePolicy policy) { mCachePolicy = policy; }

private:
    std::shared_ptr<URL> mURL;
    std::string mMethod = "GET";
    HTTPHeaders mHeaders;
    std::string mBody;
    double mTimeout = kDefaultTimeoutInterval;
    URLRequestCachePolicy mCachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
};

// The reply head of an HTTP load: the URL it came from (after redirects), the status and the header fields.
class HTTPURLResponse {
public:
    // The length the header fields announce; -1 when unknown.
    static constexpr long long kUnknownLength = -1;

    HTTPURLResponse(std::shared_ptr<URL> url, int statusCode, HTTPHeaders headerFields);

    const std::shared_ptr<URL>& url() const { return mURL; }
    int statusCode() const { return mStatusCode; }
    // One value per name, repeated fields joined with ", ".
    const HTTPHeaders& allHeaderFields() const { return mFields; }
    long long expectedContentLength() const { return mExpectedLength; }
    // The media type of "Content-Type" in lower case (without parameters); empty when none.
    const std::string& mimeType() const { return mMimeType; }
    // The "charset" parameter of "Content-Type"; empty when none.
    const std::string& textEncodingName() const { return mTextEncodingName; }

private:
    std::shared_ptr<URL> mURL;
    int mStatusCode;
    HTTPHeaders mFields;
    long long mExpectedLength = kUnknownLength;
    std::string mMimeType;
    std::string mTextEncodingName;
};

} // namespace pf
