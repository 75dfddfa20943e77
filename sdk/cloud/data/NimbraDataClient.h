#pragma once

#include "platform/net/URLRequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Error;
class OperationQueue;
} // namespace pf
class ApiBehavior;
class QueuedAsyncTaskHelper;

// A failure report: the code and its message.
using NimbraFailureListener = std::function<void(int code, const std::string& message)>;

// What users and roles share of the data API: a work queue for their synchronous requests, the result deliverer
// onto the creator's queue, the gates and failure reports, and the data request itself.
class NimbraDataClient {
public:
    static constexpr const char* kGeneralErrorMessage =
        "General error, such as parameter invalid, unexpected exception and so on";
    static constexpr const char* kNoNetworkMessage = "No Network Access";

    // The order of "ak" and "X-Nimbra-Agent" among the header fields.
    enum class HeaderOrder { AkBeforeAgent, AgentBeforeAk };

    struct Reply {
        std::optional<std::string> body;
        std::shared_ptr<pf::Error> error;
    };

    NimbraDataClient();

    const std::shared_ptr<pf::OperationQueue>& workQueue() const { return mWorkQueue; }
    const std::shared_ptr<QueuedAsyncTaskHelper>& taskHelper() const { return mHelper; }

    // Reports at once and answers NO when there is no API key or no network; else answers YES with the key.
    static std::optional<std::string> checkCallGates(const NimbraFailureListener& onFailure);
    // Reports the code with its message (the general one when missing or empty) on the creator's queue.
    void sendErrorMessageBack(int code, const std::optional<std::string>& message,
                              const NimbraFailureListener& onFailure) const;
    void executeOnOriginalThread(std::function<void()> block) const;

    // "<base>/<resource>" and the requester of the current user (its token or role name escaped as a query value).
    static std::string createResourceUrl(const std::string& resource);
    static std::optional<pf::URLRequest> createUrlRequest(const std::optional<std::string>& address,
                                                          const std::string& apiKey, HeaderOrder order);
    // Sends the JSON body to the resource synchronously, recording the call in the statistics: the reply text, or the
    // transport error's code and description, and the end time.
    static Reply send(const std::string& resource, const std::string& apiKey, HeaderOrder order,
                      const std::string& body, const std::string& actionName, const std::string& requestParam);

private:
    std::shared_ptr<pf::OperationQueue> mWorkQueue;
    std::shared_ptr<QueuedAsyncTaskHelper> mHelper;
};
