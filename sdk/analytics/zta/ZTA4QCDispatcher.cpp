/*
 * Turns event JSON texts into enciphered HTTP posts and hands the answers on. sendEvent() and
 * send() queue a task on the serial queue; the task joins the texts into one array, and
 * nsRequest() compresses, enciphers and posts it, blocking that queue until the answer is there.
 * The callback then gets the result, after which applyReply() gives a JSON object in the answer to
 * the configuration holder.
 */
#include "sdk/analytics/zta/ZTA4QCDispatcher.h"

#include <mutex>
#include <strings.h>

#include "codecs/json/ZXJSONCodec.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "sdk/analytics/zta/ZTA4QCDataConfigHolder.h"
#include "sdk/analytics/zta/ZTA4QCEvent.h"
#include "sdk/analytics/zta/ZTA4QCHelper.h"
#include "sdk/analytics/zta/ZTA4QCHttpTransport.h"
#include "sdk/analytics/zta/ZTA4QCSingleton.h"

namespace {

// Ignores case and position, so "gzip, RC4" matches. Testing i + 3 against the size keeps the
// unsigned arithmetic from wrapping for texts shorter than three characters.
bool containsRc4(const std::string& encoding) {
    for (std::size_t i = 0; i + 3 <= encoding.size(); ++i)
        if (strncasecmp(encoding.c_str() + i, "rc4", 3) == 0) return true;
    return false;
}

// A body that does not parse, is not a dictionary or comes before the holder is made changes
// nothing; an exception ends here and does not leave the queue's task.
void applyReply(const std::string& body) {
    try {
        auto decoder = ZXJSONDecoder::decoderWithParseOptions(0);
        if (!decoder) return;
        auto reply = pf::as<pf::Dictionary>(decoder->objectWithUTF8String(body.data(), body.size()));
        auto holder = ZTA4QCDataConfigHolder::getInstance();
        if (reply && holder) holder->updateOnlineConfig(reply.get());
    } catch (...) {
    }
}

} // namespace

std::shared_ptr<ZTA4QCDispatcher> ZTA4QCDispatcher::getInstance() {
    return ZTA4QCSingleton<ZTA4QCDispatcher>::slot().getOrMake(
        [] { return std::shared_ptr<ZTA4QCDispatcher>(new ZTA4QCDispatcher); });
}

void ZTA4QCDispatcher::resetForTesting() {
    if (auto dispatcher = ZTA4QCSingleton<ZTA4QCDispatcher>::slot().take()) dispatcher->mTaskQueue->sync([] {});
}

ZTA4QCDispatcher::ZTA4QCDispatcher() : mTaskQueue(pf::DispatchQueue::createSerial(kQueueLabel)) {}

// A null event returns without running the callback. An event without text reports false through
// the queue, so the callback runs there in both outcomes.
void ZTA4QCDispatcher::sendEvent(const std::shared_ptr<ZTA4QCEvent>& event, Callback callback) {
    if (!event) return;
    std::string json = event->toJsonString();
    if (json.empty()) {
        // An event that cannot be written as JSON cannot go; its owner keeps it as a failed send.
        mTaskQueue->async([callback = std::move(callback)] {
            if (callback) callback(false);
        });
        return;
    }
    send({std::move(json)}, std::move(callback));
}

void ZTA4QCDispatcher::send(std::vector<std::string> texts, Callback callback) {
    if (texts.empty()) return;
    // The task owns the dispatcher, the texts and the callback, so they live until the post has
    // ended even if the slot is emptied meanwhile.
    mTaskQueue->async([self = shared_from_this(), texts = std::move(texts), callback = std::move(callback)] {
        std::string batch = "[";
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) batch += ',';
            batch += texts[i];
        }
        batch += ']';
        std::string reply;
        const bool ok = self->nsRequest(batch, &reply);
        // Runs before the reply is applied: the result depends on the post alone, not on whether
        // the configuration could be read.
        if (callback) callback(ok);
        if (ok && !reply.empty()) applyReply(reply);
    });
}

bool ZTA4QCDispatcher::nsRequest(const std::string& plainBody, std::string* responseData) {
    ZTA4QCHttpTransport::Headers headers = {{"Connection", "keep-alive"}, {"Content-Type", "json"}};
    std::string payload;
    if (plainBody.size() < kCompressFrom) {
        payload = plainBody;
        headers.emplace_back("Content-Encoding", "rc4");
    } else {
        std::string compressed;
        if (ZTA4QCHelper::GZip(plainBody, &compressed) != 0) return false;
        // The plain body's size goes in front of the gzip data, highest byte first, and is
        // enciphered with it: 300 bytes is 0x12C and gives 00 00 01 2C.
        const auto length = static_cast<std::uint32_t>(plainBody.size());
        payload.push_back(static_cast<char>(length >> 24));
        payload.push_back(static_cast<char>(length >> 16));
        payload.push_back(static_cast<char>(length >> 8));
        payload.push_back(static_cast<char>(length));
        payload += compressed;
        headers.emplace_back("Content-Encoding", "rc4,gzip");
    }
    if (!ZTA4QCHelper::ChiperRC4(payload)) return false; // never in the clear
    const std::string url = "http://" + pf::Bundle::main()->infoString(kServiceHostInfoKey) + kPath;
    auto reply = ZTA4QCHttpTransport::shared()->post(url, headers, payload, kTimeout);
    if (reply.transportError || reply.status != 200) return false;
    if (responseData != nullptr) {
        responseData->clear();
        if (!reply.body.empty()) {
            // The post still counts as accepted when its answer cannot be deciphered;
            // `responseData` stays empty, so send() has nothing to apply.
            if (containsRc4(reply.contentEncoding) && !ZTA4QCHelper::ChiperRC4(reply.body)) return true;
            *responseData = std::move(reply.body);
        }
    }
    return true;
}
