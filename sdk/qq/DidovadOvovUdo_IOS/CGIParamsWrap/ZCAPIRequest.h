#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/MutableDictionary.h"

class APIBase;
class APIResponse;
class ZCAPIRequest;
class ZozirovOAuthSession;

// What an APIBase tells the object its call serves.
class APIBaseCallback {
public:
    virtual ~APIBaseCallback() = default;
    virtual void apiBaseDidResponse(APIBase*, const std::shared_ptr<APIResponse>&) {}
    virtual void apiBaseDidSendBodyData(APIBase*, int, int, int) {}
    virtual void apiBaseDidWriteData(APIBase*, long long, long long, long long) {}
};

// Receives the single result of a CGI request.
class ZCAPIRequestDelegate {
public:
    virtual ~ZCAPIRequestDelegate() = default;
    virtual void cgiRequestDidResponse(ZCAPIRequest&, const std::shared_ptr<APIResponse>&) {}
};

// The description of a CGI request class, registered once per class and checked when the class is first used.
// The class name carries the CGI path and method: the prefix (the superclass's name up to its first "_"), the
// path, then "_POST" or "_GET". Each "param_" property reads and writes the parameter named after the prefix.
struct ZCAPIRequestClass {
    struct Property {
        std::string name;
        bool holdsObjects = true;    // false: a property of a plain value type
        bool hasStoredField = false; // true: a property with a stored field of its own
    };
    std::string name;
    std::string superclassName = "ZCAPIRequest";
    std::string baseURL; // empty: none
    std::vector<Property> properties;
};

// One open-platform CGI call, which is itself the call's parameter dictionary: every dictionary operation acts on
// `params`. The login session sends it through an APIBase and reports the single result back.
class ZCAPIRequest : public pf::MutableDictionary, public APIBaseCallback {
public:
    enum State { Idle = 0, Loading = 1, Cancelled = 2, Answered = 3 };

    static constexpr const char* kClassName = "ZCAPIRequest";

    // The facts derived from a class's description at its first use.
    struct ClassInfo {
        bool usable = false;
        std::string failure; // why the class is not usable
        std::optional<std::string> APIPath;
        std::optional<std::string> APIMethod;
        std::string APIBaseURL;
        std::vector<std::string> paramNames; // the parameters of the "param_" properties
    };

    // Registers (or replaces) the description of a subclass.
    static void registerClass(ZCAPIRequestClass description);
    // The derived facts of the class, checking its description on first use (failures are logged once under "qq").
    static ClassInfo classInfo(const std::string& className);

    // A request of the class for its base URL extended by its path, and its method; nullptr when the class is not
    // usable.
    static std::shared_ptr<ZCAPIRequest> init(const std::string& className = kClassName);
    static std::shared_ptr<ZCAPIRequest> initWithURL(const std::string& url, const std::string& method,
                                                     const std::string& className = kClassName);

    // Dictionary primitives acting on params.
    std::size_t count() const override;
    using pf::Dictionary::objectForKey;
    pf::Id objectForKey(const pf::Id& key) const override;
    std::shared_ptr<pf::Enumerator> keyEnumerator() const override;
    using pf::MutableDictionary::removeObjectForKey;
    using pf::MutableDictionary::setObject;
    void setObject(pf::Id object, const pf::Id& key) override;
    void removeObjectForKey(const pf::Id& key) override;
    const char* className() const override { return mClassName.c_str(); }
    pf::Id mutableCopy() const override;

    // The "param_" property of the class: reading answers its parameter, writing sets it (nothing removes it).
    // A name the class does not declare reads as nothing and writes nothing.
    pf::Id param(const std::string& propertyName) const;
    void setParam(const std::string& propertyName, pf::Id value);

    State state() const { return static_cast<State>(mState.load()); }
    const std::string& apiURL() const { return mApiURL; }
    const std::string& method() const { return mMethod; }
    const std::shared_ptr<pf::MutableDictionary>& params() const { return mParams; }
    const pf::Id& paramUserData() const { return mParamUserData; }
    void setParamUserData(pf::Id userData);
    const pf::Id& requestKey() const { return mRequestKey; }
    void setRequestKey(pf::Id key) { mRequestKey = std::move(key); }
    std::shared_ptr<ZozirovOAuthSession> zozirovOAuth() const { return mZozirovOAuth.lock(); }
    void setZozirovOAuth(const std::shared_ptr<ZozirovOAuthSession>& session) { mZozirovOAuth = session; }
    std::shared_ptr<ZCAPIRequestDelegate> callback() const { return mCallback.lock(); }
    void setCallback(const std::shared_ptr<ZCAPIRequestDelegate>& callback) { mCallback = callback; }
    const std::shared_ptr<APIResponse>& response() const { return mResponse; }

    // Moves the state from idle to loading; YES when it did.
    bool tryLoad();
    void cancel();
    void reset();
    void apiBaseDidResponse(APIBase* api, const std::shared_ptr<APIResponse>& response) override;
    void responseProcess(const std::shared_ptr<APIResponse>& response);

    ZCAPIRequest(std::string className, std::string url, std::string method);

private:
    void store(const std::shared_ptr<APIResponse>& response);

    std::string mClassName;
    std::atomic<int> mState{Idle};
    std::string mApiURL;
    std::string mMethod;
    std::shared_ptr<pf::MutableDictionary> mParams;
    pf::Id mParamUserData;
    pf::Id mRequestKey;
    std::weak_ptr<ZozirovOAuthSession> mZozirovOAuth;
    std::weak_ptr<ZCAPIRequestDelegate> mCallback;
    std::shared_ptr<APIResponse> mResponse;
};
