#pragma once

#include "platform/foundation/Object.h"
#include "sdk/social/config/VDSocialLocationManager.h"
#include "sdk/social/core/VDSocialResult.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Dictionary;
class MutableDictionary;
class OperationQueue;
} // namespace pf

// The client of the social open API: each call becomes a parameter dictionary with the device identity, signed with
// the platform's stored session where the call is signed, and one request operation on the main operation queue.
// Every call returns at once; its block runs on the main thread.
class VDSocialAPIRequest {
public:
    // The map service's key of the geocoder.
    static constexpr const char* kMapServiceKey = "DC4a9e07b3c15f28d6e0a7b4c93f1d52";

    static std::shared_ptr<VDSocialAPIRequest> shareAPIRequest();
    static void destroyAPIRequest();

    VDSocialAPIRequest();

    void getUserInfoWithPlatformType(const std::string& platform, VDSocialResult result);
    // The image source is an image or a data object (sent as "pic", multipart, to the upload path) or a string (sent
    // as "pic_url").
    void singlePlatformShareWithPlatformType(const std::string& platform, const std::optional<std::string>& title,
                                             const std::optional<std::string>& url,
                                             const std::optional<std::string>& description, const pf::Id& imageSource,
                                             const std::optional<VDSocialLocation>& locationInfo,
                                             VDSocialResult result);
    void multiplePlatformShareWithPlatformTypes(
        const std::vector<std::string>& platforms, const std::optional<std::string>& title,
        const std::optional<std::string>& url, const std::optional<std::string>& description, const pf::Id& imageSource,
        const std::optional<VDSocialLocation>& locationInfo, VDSocialResult result);
    void convertThirdPlatformTokenWithPlatformType(const std::string& platform,
                                                   const std::optional<std::string>& mediaToken,
                                                   const std::optional<std::string>& mediaUid, VDSocialResult result);
    void exchangeTokenWithVduss(const std::optional<std::string>& vduss, VDSocialResult result);
    void convertShareUrlWithStatisticsType(const std::optional<std::string>& statisticsType,
                                           const std::optional<std::string>& url, VDSocialResult result);
    void statisticsShareUrlWithStatisticsType(const std::optional<std::string>& statisticsType,
                                              const std::optional<std::string>& url, VDSocialResult result);
    void statisticsActivateWithresult(VDSocialResult result);
    void getGeoPositionInfoWithLocation(const std::optional<VDSocialLocation>& location, VDSocialResult result);
    void getWebDataWithUrl(const std::string& url, VDSocialResult result);

    std::shared_ptr<pf::MutableDictionary> prepareParamsOfAuthorizeAPIWithPlatformType(const std::string& platform,
                                                                                       const pf::Dictionary& params);
    std::shared_ptr<pf::MutableDictionary>
    prepareParamsOfAuthorizeAPIWithMultiPlatformTypes(const std::vector<std::string>& platforms,
                                                      const pf::Dictionary& params);
    std::shared_ptr<pf::MutableDictionary> prepareParamsOfInternalAPIWithParams(const pf::Dictionary& params);

    // Cancels every operation of the queue (the main operation queue: every operation on it).
    void cancelRequest();

    const std::shared_ptr<pf::OperationQueue>& requestQueue() const { return mRequestQueue; }

private:
    void enqueue(std::optional<std::string> platform, const std::string& url, const std::string& method,
                 std::shared_ptr<const pf::Dictionary> params, VDSocialResult result, int priority = 0);
    static std::shared_ptr<pf::MutableDictionary>
    shareParams(const std::optional<std::string>& title, const std::optional<std::string>& url,
                const std::optional<std::string>& description, const pf::Id& imageSource,
                const std::optional<VDSocialLocation>& locationInfo, bool* upload);
    static void encodeStringValues(pf::MutableDictionary& params);

    std::shared_ptr<pf::OperationQueue> mRequestQueue;
};
