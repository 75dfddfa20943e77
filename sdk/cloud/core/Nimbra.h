#pragma once

#include <memory>
#include <optional>
#include <string>

class NimbraModule;
class NimbraAccount;

// The cloud SDK's front door: the application's API key and the modules it hands out.
class Nimbra {
public:
    static constexpr const char* kNotInitializedMessage =
        "Nimbra is not initialized, need to call Nimbra.init to initialize Nimbra first";

    // NO for no key; otherwise stores the key (an empty one too) and answers YES.
    static bool initWithApiKey(const std::optional<std::string>& apiKey);
    static std::optional<std::string> getApiKey();
    static std::shared_ptr<NimbraAccount> currentAccount();
    static void setCurrentAccount(std::shared_ptr<NimbraAccount> user);
    // The module of the registered class of that name, made with the stored key; nullptr for no name or no class.
    static std::shared_ptr<NimbraModule> getModule(const std::optional<std::string>& className);
    static std::shared_ptr<NimbraModule> getAuthorization();
    static std::shared_ptr<NimbraModule> getPush();
    static std::shared_ptr<NimbraModule> getShare();
};

namespace nimbra {
// Forgets the keys of Nimbra and NimbraImpl, as in a fresh process (tests).
void resetNimbraKeys();
} // namespace nimbra
