#pragma once

#include "core/packets/ZRStatus.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}
class ZRPacketSendBase;

// Base of every reply: built from the server's envelope, or made locally with a status (302 for requests that
// cannot be sent, time out or are dropped at sign-out). Holds the request it answers and announces itself.
class ZRPacketRecvBase : public pf::Object {
public:
    static constexpr std::uint32_t kLocalFailureStatus = ZRStatus::kLocalFailure;

    ~ZRPacketRecvBase() override;

    // A reply of class T read from the envelope; null when the envelope is unusable (see initWithDictionary).
    template <class T> static std::shared_ptr<T> createWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
        auto reply = std::shared_ptr<T>(new T());
        if (!dict || !reply->initWithDictionary(dict)) return nullptr;
        return reply;
    }
    // A reply of class T made locally with a status, no response info and no request.
    template <class T> static std::shared_ptr<T> createWithStatusCode(std::uint32_t status) {
        auto reply = std::shared_ptr<T>(new T());
        reply->initWithStatusCode(status);
        return reply;
    }

    // Reads the status and response info. Subclasses call the base first and then read their own keys from
    // responseDictionary(). Answers false (the reply is not built) when "response_header" is not an object.
    virtual bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict);
    virtual void initWithStatusCode(std::uint32_t status);

    // The notification's name; absent for classes that announce nothing.
    virtual std::optional<std::string> notificationName() const;
    // Posts the notification (the reply as its object) from the main queue, without waiting.
    void postNotification();

    std::uint32_t status() const { return mStatus; }
    const pf::Id& responseInfo() const { return mResponseInfo; }
    const std::shared_ptr<ZRPacketSendBase>& outPacket() const { return mOutPacket; }
    void setOutPacket(std::shared_ptr<ZRPacketSendBase> packet) { mOutPacket = std::move(packet); }
    // The envelope's "response" object; null when absent or not an object.
    const std::shared_ptr<pf::Dictionary>& responseDictionary() const { return mResponse; }
    // A reply made here because the request could not reach the server: the connection was lost while it waited,
    // or there was none when it was sent (not a server that took it and kept silent).
    bool isNotConnected() const { return mNotConnected; }
    void setNotConnected(bool notConnected) { mNotConnected = notConnected; }

    const char* className() const override;

protected:
    ZRPacketRecvBase();

private:
    std::uint32_t mStatus = 0;
    pf::Id mResponseInfo;
    std::shared_ptr<ZRPacketSendBase> mOutPacket;
    std::shared_ptr<pf::Dictionary> mResponse;
    bool mNotConnected = false;
};
