/*
 * Builds the addresses of the kit's services by joining a fixed scheme, a host read from the main
 * bundle and a fixed or given path. The settings are read again on each call, with nothing cached.
 */
#include "sdk/social/core/VDSocialDeployment.h"

#include "platform/foundation/Bundle.h"

std::string VDSocialDeployment::host(const char* key) {
    std::string value = pf::Bundle::main()->infoString(key);
    // The paths begin with a slash, so trailing ones are cut from the host: "name:80//" becomes
    // "name:80".
    while (!value.empty() && value.back() == '/') {
        value.pop_back();
    }
    return value;
}

std::string VDSocialDeployment::openAPIURL(const std::string& path) {
    // The path must bring its own leading slash; none is added.
    return "http://" + host(kOpenAPIHostKey) + path;
}
std::string VDSocialDeployment::authorizePageURL() {
    return "https://" + host(kOAuthHostKey) + "/social/oauth/2.0/authorize";
}
std::string VDSocialDeployment::receiverPageURL() {
    return "https://" + host(kOAuthHostKey) + "/social/oauth/2.0/receiver";
}
std::string VDSocialDeployment::loginSuccessPageURL() {
    return "http://" + host(kOAuthResultHostKey) + "/social/oauth/2.0/login_success";
}
std::string VDSocialDeployment::loginErrorPageURL() {
    return "http://" + host(kOAuthResultHostKey) + "/social/oauth/2.0/error";
}
std::string VDSocialDeployment::geocoderURL() {
    return "http://" + host(kMapHostKey) + "/geocoder/v2/";
}
