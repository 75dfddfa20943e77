#pragma once

#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pf {
class Dictionary;
}
class ZRPacketSendBase;

// The reply class of each command: the session builds received replies and the locally made status-302 replies
// through it. The connection's own commands are registered from the start; the command catalogue and the chat
// packets register theirs at start-up. Safe from any thread.
class ZRPacketRegistry {
public:
    // Builds a reply from the envelope; null when it cannot be built.
    using FromDictionary = std::function<std::shared_ptr<ZRPacketRecvBase>(const std::shared_ptr<pf::Dictionary>&)>;
    // Makes a local reply with a status for the request it answers.
    using WithStatus = std::function<std::shared_ptr<ZRPacketRecvBase>(std::uint32_t status,
                                                                       const std::shared_ptr<ZRPacketSendBase>&)>;

    static void registerReplyClass(std::uint32_t command, FromDictionary fromDictionary, WithStatus withStatus);
    template <class T> static void registerReplyClass(std::uint32_t command) {
        registerReplyClass(
            command,
            [](const std::shared_ptr<pf::Dictionary>& dict) -> std::shared_ptr<ZRPacketRecvBase> {
                return ZRPacketRecvBase::createWithDictionary<T>(dict);
            },
            [](std::uint32_t status, const std::shared_ptr<ZRPacketSendBase>&) -> std::shared_ptr<ZRPacketRecvBase> {
                return ZRPacketRecvBase::createWithStatusCode<T>(status);
            });
    }
    // Forgets a command's reply class (tests).
    static void unregisterReplyClass(std::uint32_t command);

    static bool hasReplyClass(std::uint32_t command);
    // Null when the command has no reply class or the reply cannot be built.
    static std::shared_ptr<ZRPacketRecvBase> replyWithDictionary(std::uint32_t command,
                                                                 const std::shared_ptr<pf::Dictionary>& dict);
    static std::shared_ptr<ZRPacketRecvBase> replyWithStatusCode(std::uint32_t command, std::uint32_t status,
                                                                 const std::shared_ptr<ZRPacketSendBase>& request);
};
