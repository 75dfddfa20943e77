#pragma once

#include <memory>
#include <string>

namespace pf {
class HTTPHeaders;
class URL;
} // namespace pf

class HTRequest;

// Optional callbacks of a request; every one runs on the main thread. The queries say whether the delegate
// answers an operation where the request behaves differently for one that does (a redirect then waits for the
// delegate's decision; received bytes then go to the delegate instead of being stored).
class HTRequestDelegate {
public:
    virtual ~HTRequestDelegate() = default;
    virtual void requestStarted(HTRequest&) {}
    virtual void requestDidReceiveResponseHeaders(HTRequest&, const pf::HTTPHeaders&) {}
    virtual void requestWillRedirectToURL(HTRequest&, const std::shared_ptr<pf::URL>&) {}
    virtual bool respondsToWillRedirectToURL() const { return false; }
    virtual void requestFinished(HTRequest&) {}
    virtual void requestFailed(HTRequest&) {}
    virtual void requestRedirected(HTRequest&) {}
    virtual void requestDidReceiveData(HTRequest&, const std::string&) {}
    virtual bool respondsToDidReceiveData() const { return false; }
    virtual void authenticationNeededForRequest(HTRequest&) {}
    virtual bool respondsToAuthenticationNeeded() const { return false; }
    virtual void proxyAuthenticationNeededForRequest(HTRequest&) {}
    virtual bool respondsToProxyAuthenticationNeeded() const { return false; }
};

// Progress of a request's upload or download, as counts (signed: negative takes bytes back) and as a fraction.
class HTProgressDelegate {
public:
    virtual ~HTProgressDelegate() = default;
    virtual void setProgress(float) {}
    virtual bool respondsToSetProgress() const { return false; }
    virtual void requestDidReceiveBytes(HTRequest&, long long) {}
    virtual void requestDidSendBytes(HTRequest&, long long) {}
    virtual void requestIncrementDownloadSizeBy(HTRequest&, long long) {}
    virtual void requestIncrementUploadSizeBy(HTRequest&, long long) {}
};
