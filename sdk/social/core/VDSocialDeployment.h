#pragma once

#include <string>

// Where the social kit's services live: deployment settings read from the main bundle's Info keys (host, or
// host:port). Schemes and paths are fixed: the open API and the login result pages over plain HTTP, the OAuth
// authorization and receiver pages over HTTPS, the map service's geocoder over plain HTTP.
class VDSocialDeployment {
public:
    static constexpr const char* kOpenAPIHostKey = "VDSocialOpenAPIHost";
    static constexpr const char* kOAuthHostKey = "VDSocialOAuthHost";
    static constexpr const char* kOAuthResultHostKey = "VDSocialOAuthResultHost";
    static constexpr const char* kMapHostKey = "VDSocialMapHost";

    // "http://" + open-API host + path.
    static std::string openAPIURL(const std::string& path);
    // "https://" + OAuth host + "/social/oauth/2.0/authorize".
    static std::string authorizePageURL();
    // "https://" + OAuth host + "/social/oauth/2.0/receiver".
    static std::string receiverPageURL();
    // "http://" + result host + "/social/oauth/2.0/login_success".
    static std::string loginSuccessPageURL();
    // "http://" + result host + "/social/oauth/2.0/error".
    static std::string loginErrorPageURL();
    // "http://" + map host + "/geocoder/v2/".
    static std::string geocoderURL();

    static std::string host(const char* key);
};
