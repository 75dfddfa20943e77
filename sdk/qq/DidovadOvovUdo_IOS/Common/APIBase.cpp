/*
 * Runs one HTTP call of the open platform from its parameters to the callback. Both open functions
 * meet in send, which fills the parameter dictionary, drops the request still held and connects a
 * new ZozirovRequest with this object as its delegate. The outcome returns through requestDidLoad
 * or requestDidFailWithError, which build an APIResponse with the call's number and user data and
 * pass it to the selector. The object must be owned by a shared_ptr, because send and both
 * handlers call shared_from_this.
 */
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIBase.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "sdk/qq/DidovadOvovUdo_IOS/CGIParamsWrap/ZCAPIRequest.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovOAuthSession.h"

namespace {

std::atomic<int> apiSequence{0};

} // namespace

// Target and delegate are held weakly, so someone else must keep them alive. The number is drawn
// once here, so a call that is opened again keeps it.
std::shared_ptr<APIBase> APIBase::initWithTarget(const std::shared_ptr<APIBaseTarget>& target, Selector selector,
                                                 const std::string& httpMethod, pf::Id userData,
                                                 const std::shared_ptr<APIBaseDelegate>& delegate) {
    auto call = std::make_shared<APIBase>();
    call->mTarget = target;
    call->mSelector = std::move(selector);
    call->mHttpMethod = httpMethod;
    call->mUserData = std::move(userData);
    call->mDelegate = delegate;
    call->mSeq = getApiBaseSeq();
    return call;
}

// The atomic increment gives concurrent callers different numbers.
int APIBase::getApiBaseSeq() {
    return ++apiSequence;
}

APIBase::~APIBase() {
    if (mRequest) mRequest->cancel();
    if (mCgiRequest) {
        mCgiRequest->setRequestKey(nullptr);
        mCgiRequest->setZozirovOAuth(nullptr);
    }
}

std::shared_ptr<ZozirovRequest> APIBase::openUrl(const std::string& url, const std::optional<std::string>& token,
                                                 const std::optional<std::string>& openid,
                                                 const std::optional<std::string>& appid,
                                                 const std::shared_ptr<pf::MutableDictionary>& params) {
    return send(url, "access_token", token, "openid", openid, appid, params, false);
}

// Differs from openUrl in the parameter names and in the final flag, which makes send reset and
// release an attached CGI request instead of cancelling and keeping it.
std::shared_ptr<ZozirovRequest> APIBase::openUrlBySkey(const std::string& url, const std::optional<std::string>& skey,
                                                       const std::optional<std::string>& uin,
                                                       const std::optional<std::string>& appid,
                                                       const std::shared_ptr<pf::MutableDictionary>& params) {
    return send(url, "skey", skey, "uin", uin, appid, params, true);
}

std::shared_ptr<ZozirovRequest> APIBase::send(const std::string& url, const char* tokenKey,
                                              const std::optional<std::string>& token, const char* userKey,
                                              const std::optional<std::string>& user,
                                              const std::optional<std::string>& appid,
                                              const std::shared_ptr<pf::MutableDictionary>& givenParams, bool bySkey) {
    // A given dictionary is used directly, not copied, so the caller sees the keys added and
    // removed below.
    auto params = givenParams ? givenParams : pf::MutableDictionary::create();
    // A "userData" entry is for the callback, not the server: it replaces the value given to
    // initWithTarget and is removed before the request is built.
    if (pf::Id userData = params->objectForKey("userData")) {
        mUserData = userData;
        params->removeObjectForKey(pf::String::create("userData"));
    }
    // The order settles equal keys: the SDK's pairs overwrite the caller's, and the format, app id
    // and credentials set afterwards overwrite both. An absent credential sets nothing.
    for (const auto& [key, value] : ZcApiTool::SDKInfo()->keyObjectPairs())
        params->setObject(value, key);
    params->setObject(pf::String::create("json"), "format");
    if (appid) params->setObject(pf::String::create(*appid), "oauth_consumer_key");
    if (token) params->setObject(pf::String::create(*token), tokenKey);
    if (user) params->setObject(pf::String::create(*user), userKey);
    if (mCgiRequest && bySkey) {
        mCgiRequest->reset();
        mCgiRequest.reset();
    } else if (mCgiRequest) {
        mCgiRequest->cancel();
    }
    if (mRequest) {
        // The delegate is cleared before the cancel, so the old request cannot report to a call
        // that is about to serve a new one.
        mRequest->setDelegate(nullptr);
        mRequest->cancel();
    }
    mRequest = ZozirovRequest::getRequestWithParams(params, mHttpMethod, shared_from_this(), url);
    mRequest->connect();
    return mRequest;
}

// Unlike send, this leaves the request's delegate in place and keeps mRequest, while the CGI
// request is reset and released.
void APIBase::cancel() {
    if (mRequest) mRequest->cancel();
    if (mCgiRequest) {
        mCgiRequest->reset();
        mCgiRequest.reset();
    }
}

// Slashes and white space are trimmed from both ends first, so "/user/get_user_info/ " gives
// "get_user_info". Text without an inner slash, or with nothing left after trimming, gives no
// name.
std::optional<std::string> APIBase::parsePermissionFromURL(const std::string& url) {
    auto isTrimmed = [](char c) {
        return c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    size_t begin = 0;
    size_t end = url.size();
    while (begin < end && isTrimmed(url[begin]))
        ++begin;
    while (end > begin && isTrimmed(url[end - 1]))
        --end;
    if (begin == end) return std::nullopt;
    std::string trimmed = url.substr(begin, end - begin);
    size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    // The trimmed text cannot end in a slash, so at least one character follows this one.
    return trimmed.substr(slash + 1);
}

void APIBase::requestDidLoad(ZozirovRequest& request, const pf::Id& result, const std::string& data) {
    // Keeps this object alive to the end of the handler, even if the callback drops its last other
    // owner.
    auto self = shared_from_this();
    auto response = APIResponse::create();
    response->setSeq(mSeq);
    response->setUserData(mUserData);
    response->setMessage(ZozirovRequest::decodeReplyText(data));
    auto dictionary = pf::as<pf::Dictionary>(result);
    // An empty dictionary counts as a bad reply too; jsonResponse then stays null, which the
    // authorization check below relies on.
    if (dictionary && dictionary->count() > 0) {
        response->setRetCode(0);
        response->setJsonResponse(dictionary);
    } else {
        response->setRetCode(1);
        response->setErrorMsg(kBadReplyMessage);
    }
    auto permission = parsePermissionFromURL(request.url());
    auto target = mTarget.lock();
    // Null when the target is gone or is not a login session; the authorization step is then
    // skipped.
    auto session = std::dynamic_pointer_cast<ZozirovOAuthSession>(target);
    bool deliver = true;
    if (session && permission && !permission->empty() && response->jsonResponse()) {
        auto ret = response->jsonResponse()->numberForKey("ret");
        // For a URL ending in "/add_share" and a "ret" of 100030, the session is asked about
        // {"add_share"}. A false answer withholds the reply from the selector.
        if (ret && ret->longLongValue() == kIncrementalAuthorizationRet)
            deliver = session->zozirovNeedPerformIncrAuth({}, {*permission});
    }
    if (deliver && mSelector && target) {
        mSelector(response);
        return;
    }
    // Reached by a session target when the reply was withheld or no selector is set; the session
    // is given the number as text, 7 as "7".
    if (session) session->deleteAPIRequestBySeq(std::to_string(mSeq));
}

// A failure goes straight to the selector, without the session steps of requestDidLoad. A null
// error gives an empty message, not an absent one.
void APIBase::requestDidFailWithError(ZozirovRequest&, const std::shared_ptr<pf::Error>& error) {
    auto self = shared_from_this();
    auto response = APIResponse::create();
    response->setRetCode(1);
    response->setErrorMsg(error ? error->localizedDescription() : std::string());
    response->setSeq(mSeq);
    response->setUserData(mUserData);
    if (mSelector && mTarget.lock()) mSelector(response);
}

// Progress is forwarded only while the delegate lives; the lock also holds it for the length of
// the call.
void APIBase::requestDidSendBodyData(ZozirovRequest&, int bytesWritten, int totalBytesWritten,
                                     int totalBytesExpectedToWrite) {
    if (auto delegate = mDelegate.lock())
        delegate->apiBaseDidSendBodyData(*this, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
}

void APIBase::requestDidWriteData(ZozirovRequest&, long long bytesWritten, long long totalBytesWritten,
                                  long long expectedTotalBytes) {
    if (auto delegate = mDelegate.lock())
        delegate->apiBaseDidWriteData(*this, bytesWritten, totalBytesWritten, expectedTotalBytes);
}
