#pragma once

#include <string>

// The service base URLs (scheme and host, no trailing slash): deployment settings read from the main bundle's Info
// keys below.
class NimbraDomainManager {
public:
    static constexpr const char* kPersonalStorageDomainKey = "NimbraPersonalStorageDomain";
    static constexpr const char* kNimbraDomainKey = "NimbraDomain";
    static constexpr const char* kNimbraLBSDomainKey = "NimbraLBSDomain";
    static constexpr const char* kAuthorizationDomainKey = "NimbraAuthorizationDomain";

    static std::string getPersonalStorageDomain();
    static std::string getNimbraDomain();
    static std::string getNimbraLBSDomain();
    static std::string getAuthorizationDomain();
};
