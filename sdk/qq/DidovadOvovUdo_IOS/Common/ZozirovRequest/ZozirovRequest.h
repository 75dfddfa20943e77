#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
class Error;
class HTTPURLResponse;
class MutableDictionary;
class URLConnection;
class URLRequest;
} // namespace pf

class ZozirovRequest;

// What a request tells its delegate. Every operation is optional; the two that decide whether a reply is parsed at
// all (didLoad and didFailWithError) are answered only by a delegate that says so.
class ZozirovRequestDelegate {
public:
    virtual ~ZozirovRequestDelegate() = default;
    virtual void requestLoading(ZozirovRequest&) {}
    virtual void requestDidReceiveResponse(ZozirovRequest&, const std::shared_ptr<pf::HTTPURLResponse>&) {}
    virtual bool respondsToDidFailWithError() const { return false; }
    virtual void requestDidFailWithError(ZozirovRequest&, const std::shared_ptr<pf::Error>&) {}
    virtual bool respondsToDidLoad() const { return false; }
    // The parsed reply (nothing for a text that is not JSON) and the raw bytes.
    virtual void requestDidLoad(ZozirovRequest&, const pf::Id& /*result*/, const std::string& /*data*/) {}
    virtual void requestDidLoadRawResponse(ZozirovRequest&, const std::string&) {}
    virtual void requestDidSendBodyData(ZozirovRequest&, int /*bytesWritten*/, int /*totalBytesWritten*/,
                                        int /*totalBytesExpectedToWrite*/) {}
    virtual void requestDidWriteData(ZozirovRequest&, long long /*bytesWritten*/, long long /*totalBytesWritten*/,
                                     long long /*expectedTotalBytes*/) {}
};

// The SDK's HTTP client: sends a parameter dictionary (strings, images, data) to a URL as a GET query, a form or a
// multipart upload on an asynchronous URL connection of the calling thread's run loop, and reports the reply,
// parsed as JSON, to its delegate; server error objects become errors of "zozirovErrDomain".
class ZozirovRequest : public std::enable_shared_from_this<ZozirovRequest> {
public:
    static constexpr const char* kErrorDomain = "zozirovErrDomain";
    static constexpr const char* kUserAgent = "VarazozArudori";
    static constexpr const char* kBoundary = "od2ER5ioefd682HE14eh2n82n9M7rEu2nH85XQY1";
    static constexpr double kTimeoutInterval = 60;
    static constexpr double kJPEGQuality = 0.4;
    static constexpr long kServerErrorCode = 10000;

    static std::shared_ptr<ZozirovRequest> getRequestWithParams(const std::shared_ptr<pf::Dictionary>& params,
                                                                const std::string& httpMethod,
                                                                const std::shared_ptr<ZozirovRequestDelegate>& delegate,
                                                                const std::string& requestURL);
    static std::string serializeURL(const std::string& url, const std::shared_ptr<pf::Dictionary>& params,
                                    const std::string& httpMethod = "GET");

    ZozirovRequest();
    ~ZozirovRequest();
    ZozirovRequest(const ZozirovRequest&) = delete;
    ZozirovRequest& operator=(const ZozirovRequest&) = delete;

    void connect();
    void connectWithRequest(const pf::URLRequest& request);
    void cancel();
    bool loading() const { return mConnection != nullptr; }

    void handleResponseData(const std::string& data);
    // The parsed reply, or nothing; a server error object also sets `error` (when given).
    pf::Id parseJsonResponse(const std::string& data, std::shared_ptr<pf::Error>* error);
    // The reply bytes as text: UTF-8, else GB18030; nothing when they are neither.
    static std::optional<std::string> decodeReplyText(const std::string& data);
    static std::shared_ptr<pf::Error> formError(long code, const std::shared_ptr<pf::Dictionary>& userInfo);
    void failWithError(const std::shared_ptr<pf::Error>& error);
    std::string generatePostBody() const;
    std::string generateOtherPostBody() const;
    static void utfAppendBody(std::string& body, const std::string& text) { body += text; }

    std::shared_ptr<ZozirovRequestDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZozirovRequestDelegate>& delegate) { mDelegate = delegate; }
    const std::string& url() const { return mUrl; }
    void setUrl(std::string url) { mUrl = std::move(url); }
    const std::string& httpMethod() const { return mHttpMethod; }
    void setHttpMethod(std::string method) { mHttpMethod = std::move(method); }
    const std::shared_ptr<pf::MutableDictionary>& params();
    const std::shared_ptr<pf::MutableDictionary>& httpHeaders();
    const std::shared_ptr<pf::URLConnection>& connection() const { return mConnection; }

private:
    class ConnectionDelegate;

    void didReceiveResponse(const std::shared_ptr<pf::HTTPURLResponse>& response);
    void didReceiveData(const std::string& data);
    void didSendBodyData(long long written, long long total, long long expected);
    void didFinishLoading();
    void didFail(const std::shared_ptr<pf::Error>& error);
    void release();

    std::weak_ptr<ZozirovRequestDelegate> mDelegate;
    std::string mUrl;
    std::string mHttpMethod;
    std::shared_ptr<pf::MutableDictionary> mParams;
    std::shared_ptr<pf::MutableDictionary> mHttpHeaders;
    std::shared_ptr<pf::URLConnection> mConnection;
    std::string mResponseText;
};
