/*
 * Reads the service addresses from the main bundle on each call, with nothing cached. The four
 * getters differ only in their key.
 */
#include "sdk/cloud/core/NimbraDomainManager.h"

#include "platform/foundation/Bundle.h"

namespace {
std::string domain(const char* key) {
    std::string value = pf::Bundle::main()->infoString(key);
    while (!value.empty() && value.back() == '/') {
        value.pop_back();
    }
    return value;
}
} // namespace

std::string NimbraDomainManager::getPersonalStorageDomain() {
    return domain(kPersonalStorageDomainKey);
}
std::string NimbraDomainManager::getNimbraDomain() {
    return domain(kNimbraDomainKey);
}
std::string NimbraDomainManager::getNimbraLBSDomain() {
    return domain(kNimbraLBSDomainKey);
}
std::string NimbraDomainManager::getAuthorizationDomain() {
    return domain(kAuthorizationDomainKey);
}
