#pragma once

#include <memory>
#include <string>

#include "platform/base/Operation.h"

// The operation that carries one upload batch to the analytics service: the primary log host first, the backup
// host when that fails. It reports success to the store and, whatever happens, ends the job.
class TVANWorker : public pf::Operation {
public:
    static constexpr const char* kSuccessReply = "{\"success\": \"ok\"}";
    static constexpr const char* kPath = "/app_logs";

    static std::shared_ptr<TVANWorker> create() { return std::make_shared<TVANWorker>(); }

    void main() override;
    void postData();
    bool postDataToServer(const std::string& url);
    // The "X-Telvan-Sdk" header's value.
    static std::string sdkHeader();

    std::string json; // "content=" and the percent-encoded JSON text
};
