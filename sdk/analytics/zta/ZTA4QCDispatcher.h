#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZTA4QCEvent;
namespace pf {
class DispatchQueue;
}

// Posts batches of event JSON texts to the ZTA service, one at a time on the serial queue
// "ZTA4QCHttpDispatcher": the batch as one JSON array, gzip-compressed behind a length prefix from 256 bytes
// on, enciphered with RC4. A reply that parses as a JSON object goes to the configuration holder.
class ZTA4QCDispatcher : public std::enable_shared_from_this<ZTA4QCDispatcher> {
public:
    static constexpr const char* kQueueLabel = "ZTA4QCHttpDispatcher";
    static constexpr const char* kPath = "/qqconnectutil/sdk";
    // Info key of the service's host (with its port when not 80), plain HTTP.
    static constexpr const char* kServiceHostInfoKey = "ZTA4QCServiceHost";
    static constexpr double kTimeout = 10;
    static constexpr std::size_t kCompressFrom = 256;

    using Callback = std::function<void(bool ok)>;

    static std::shared_ptr<ZTA4QCDispatcher> getInstance();
    // Forgets the dispatcher after its queued batches (tests: a new process).
    static void resetForTesting();

    // Encodes the event now, on the caller's queue, and sends it as a batch of one.
    void sendEvent(const std::shared_ptr<ZTA4QCEvent>& event, Callback callback);
    // Queues the batch; the callback runs on the dispatcher's queue with whether the service accepted it. An
    // empty batch does nothing.
    void send(std::vector<std::string> texts, Callback callback);
    // Builds, enciphers and posts one plain body and waits for the answer: true on status 200, with the
    // deciphered reply body (empty when none) in `responseData`.
    bool nsRequest(const std::string& plainBody, std::string* responseData);
    void close() {}

    const std::shared_ptr<pf::DispatchQueue>& taskQueue() const { return mTaskQueue; }

private:
    ZTA4QCDispatcher();

    std::shared_ptr<pf::DispatchQueue> mTaskQueue;
};
