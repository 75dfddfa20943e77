/*
 * Keeps one process-wide API key behind a mutex and hands out modules by looking up their class by
 * name in the registry. The three named getters need initWithApiKey first: with a missing or empty
 * key they log a message and return nullptr. getModule skips that check and passes on whatever key
 * is stored, even none. Account calls go straight to NimbraImpl, which also receives the key.
 */
#include "sdk/cloud/core/Nimbra.h"

#include "sdk/cloud/core/IModule.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/core/NimbraLog.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::optional<std::string> gApiKey;

std::shared_ptr<NimbraModule> moduleNamed(const std::string& className, const std::optional<std::string>& apiKey) {
    auto moduleClass = pf::ClassRegistry::classNamedAs<IModule>(className);
    return moduleClass ? moduleClass->newInstanceWithApiKey(apiKey) : nullptr;
}

std::shared_ptr<NimbraModule> initializedModule(const char* className) {
    // The check and the module use this one copy, so a key changed meanwhile on another thread
    // cannot slip in between.
    auto apiKey = Nimbra::getApiKey();
    if (!apiKey || apiKey->empty()) {
        nimbra::logPlain(Nimbra::kNotInitializedMessage);
        return nullptr;
    }
    return moduleNamed(className, apiKey);
}
} // namespace

bool Nimbra::initWithApiKey(const std::optional<std::string>& apiKey) {
    if (!apiKey) {
        return false;
    }
    {
        std::lock_guard lock(gMutex);
        gApiKey = apiKey;
    }
    // Called after the lock is released, so gMutex, which is not recursive, is never held while
    // NimbraImpl runs.
    NimbraImpl::setApiKey(apiKey);
    return true;
}

std::optional<std::string> Nimbra::getApiKey() {
    std::lock_guard lock(gMutex);
    return gApiKey;
}

std::shared_ptr<NimbraAccount> Nimbra::currentAccount() {
    return NimbraImpl::currentUser();
}

void Nimbra::setCurrentAccount(std::shared_ptr<NimbraAccount> user) {
    NimbraImpl::setCurrentUser(std::move(user));
}

std::shared_ptr<NimbraModule> Nimbra::getModule(const std::optional<std::string>& className) {
    if (!className) {
        return nullptr;
    }
    return moduleNamed(*className, getApiKey());
}

std::shared_ptr<NimbraModule> Nimbra::getAuthorization() {
    return initializedModule("NimbraAuthorization");
}
std::shared_ptr<NimbraModule> Nimbra::getPush() {
    return initializedModule("NimbraPush");
}
std::shared_ptr<NimbraModule> Nimbra::getShare() {
    return initializedModule("NimbraShare");
}

namespace nimbra {
void resetNimbraKeys() {
    {
        std::lock_guard lock(gMutex);
        gApiKey.reset();
    }
    NimbraImpl::forgetApiKey();
}
} // namespace nimbra
