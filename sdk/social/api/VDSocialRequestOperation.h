#pragma once

#include "platform/base/Operation.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "sdk/social/core/VDSocialResult.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}

// One HTTP request of the social open API as an asynchronous operation: a GET query, a form POST or a multipart
// POST; the reply decoded as JSON (an error reply becomes a VDSocialError) and handed to the result block. Without
// parameters the URL is fetched unchanged and its raw bytes come back. Started on the main thread (the main
// operation queue); its connection and its block run on the main run loop.
class VDSocialRequestOperation : public pf::Operation, public pf::URLConnectionDelegate {
public:
    static constexpr const char* kBoundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3";
    static constexpr const char* kUserAgent = "Dadid Ovariv UVU";
    static constexpr double kTimeout = 120;

    // Parameter values are strings, images (pf::UIImage) or data objects; nullptr params: fetch the URL as it is.
    static std::shared_ptr<VDSocialRequestOperation>
    createRequestWithPlatformType(std::optional<std::string> platform, std::string url, std::string httpMethod,
                                  std::shared_ptr<const pf::Dictionary> params, VDSocialResult result);

    VDSocialRequestOperation(std::optional<std::string> platform, std::string url, std::string httpMethod,
                             std::shared_ptr<const pf::Dictionary> params, VDSocialResult result);

    void start() override;
    bool isConcurrent() const override { return true; }
    void cancel() override;

    void connectionDidReceiveResponse(pf::URLConnection&, const std::shared_ptr<pf::HTTPURLResponse>&) override;
    void connectionDidReceiveData(pf::URLConnection&, const std::string& data) override;
    void connectionDidFinishLoading(pf::URLConnection&) override;
    void connectionDidFailWithError(pf::URLConnection&, const std::shared_ptr<pf::Error>& error) override;

    // Request builders.
    static pf::URLRequest getAlreadyRequestWithUrl(const std::string& url, const std::string& httpMethod,
                                                   const std::shared_ptr<const pf::Dictionary>& params);
    static std::string serializeURL(const std::string& url, const pf::Dictionary& params,
                                    const std::string& httpMethod);
    static bool isKindOfUploadFile(const pf::Dictionary& params);
    static std::string generateFilePostBody(const pf::Dictionary& params);
    static std::string generateNoFilePostBody(const pf::Dictionary& params);

    const std::optional<std::string>& platform() const { return mPlatform; }
    const std::string& url() const { return mUrl; }
    const std::string& httpMethod() const { return mHttpMethod; }

private:
    void deliver(int status, const pf::Id& response, const std::shared_ptr<pf::Error>& error);

    std::optional<std::string> mPlatform;
    std::string mUrl;
    std::string mHttpMethod;
    std::shared_ptr<const pf::Dictionary> mParams;
    VDSocialResult mCallback;
    std::shared_ptr<pf::URLConnection> mConnection;
    std::string mResponseData;
    bool mDone = false;
};
