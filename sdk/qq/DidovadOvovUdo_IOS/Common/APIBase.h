#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovRequest/ZozirovRequest.h"

namespace pf {
class MutableDictionary;
}

class APIBase;
class APIBaseTarget;
class APIResponse;
class ZCAPIRequest;

// Told of the upload progress of an open-API call. Both operations are optional.
class APIBaseDelegate {
public:
    virtual ~APIBaseDelegate() = default;
    virtual void apiBaseDidSendBodyData(APIBase&, int /*bytesWritten*/, int /*totalBytesWritten*/,
                                        int /*totalBytesExpectedToWrite*/) {}
    virtual void apiBaseDidWriteData(APIBase&, long long /*bytesWritten*/, long long /*totalBytesWritten*/,
                                     long long /*expectedTotalBytes*/) {}
};

// One call of the open platform's HTTP interfaces: completes the caller's parameters with the common ones, sends
// them through a ZozirovRequest and hands the reply as an APIResponse to the target's callback. A reply asking for
// incremental authorization ("ret" 100030) is first offered to the login session when it is the target.
class APIBase : public ZozirovRequestDelegate, public std::enable_shared_from_this<APIBase> {
public:
    static constexpr int kIncrementalAuthorizationRet = 100030;
    static constexpr const char* kBadReplyMessage = "服务器返回内容不正确";

    using Selector = std::function<void(const std::shared_ptr<APIResponse>&)>;

    // A new call; `seq` is drawn from the counter. The selector is called only while the target lives.
    static std::shared_ptr<APIBase> initWithTarget(const std::shared_ptr<APIBaseTarget>& target, Selector selector,
                                                   const std::string& httpMethod, pf::Id userData,
                                                   const std::shared_ptr<APIBaseDelegate>& delegate = nullptr);
    // The next number of the process-wide API sequence: 1 first.
    static int getApiBaseSeq();

    ~APIBase() override;

    std::shared_ptr<ZozirovRequest> openUrl(const std::string& url, const std::optional<std::string>& token,
                                            const std::optional<std::string>& openid,
                                            const std::optional<std::string>& appid,
                                            const std::shared_ptr<pf::MutableDictionary>& params);
    std::shared_ptr<ZozirovRequest> openUrlBySkey(const std::string& url, const std::optional<std::string>& skey,
                                                  const std::optional<std::string>& uin,
                                                  const std::optional<std::string>& appid,
                                                  const std::shared_ptr<pf::MutableDictionary>& params);
    void cancel();
    // The interface name of an open-API URL: the text after its last "/".
    static std::optional<std::string> parsePermissionFromURL(const std::string& url);

    int seq() const { return mSeq; }
    const std::string& httpMethod() const { return mHttpMethod; }
    const std::shared_ptr<ZozirovRequest>& request() const { return mRequest; }
    const pf::Id& userData() const { return mUserData; }
    // The CGI request this call serves, when it serves one.
    const std::shared_ptr<ZCAPIRequest>& cgiRequest() const { return mCgiRequest; }
    void setCgiRequest(std::shared_ptr<ZCAPIRequest> request) { mCgiRequest = std::move(request); }
    bool allowProgress() const { return mAllowProgress; }
    void setAllowProgress(bool allow) { mAllowProgress = allow; }

    // ZozirovRequestDelegate
    bool respondsToDidFailWithError() const override { return true; }
    void requestDidFailWithError(ZozirovRequest&, const std::shared_ptr<pf::Error>& error) override;
    bool respondsToDidLoad() const override { return true; }
    void requestDidLoad(ZozirovRequest& request, const pf::Id& result, const std::string& data) override;
    void requestDidSendBodyData(ZozirovRequest&, int bytesWritten, int totalBytesWritten,
                                int totalBytesExpectedToWrite) override;
    void requestDidWriteData(ZozirovRequest&, long long bytesWritten, long long totalBytesWritten,
                             long long expectedTotalBytes) override;

private:
    std::shared_ptr<ZozirovRequest> send(const std::string& url, const char* tokenKey,
                                         const std::optional<std::string>& token, const char* userKey,
                                         const std::optional<std::string>& user,
                                         const std::optional<std::string>& appid,
                                         const std::shared_ptr<pf::MutableDictionary>& params, bool bySkey);

    std::shared_ptr<ZozirovRequest> mRequest;
    std::string mHttpMethod;
    std::weak_ptr<APIBaseTarget> mTarget;
    Selector mSelector;
    int mSeq = 0;
    std::weak_ptr<APIBaseDelegate> mDelegate;
    pf::Id mUserData;
    std::shared_ptr<ZCAPIRequest> mCgiRequest;
    bool mAllowProgress = false;
};
