/*
 * Holds the video id and the text of a comment until packetBody() turns them into the request
 * body. Callers get a packet from create() and must fill in both values before the body is built,
 * because the constructor leaves them at their defaults.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Adds a comment to a video (command 9).
class ZRPacketSubmitCommentSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketSubmitCommentSend> create() {
        return std::shared_ptr<ZRPacketSubmitCommentSend>(new ZRPacketSubmitCommentSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketSubmitCommentSend"; }

    std::int32_t movieId() const { return mMovieId; }
    void setMovieId(std::int32_t value) { mMovieId = value; }
    const std::optional<std::string>& content() const { return mContent; }
    void setContent(std::optional<std::string> value) { mContent = std::move(value); }

protected:
    ZRPacketSubmitCommentSend()
        : ZRPacketSendBase(ZRCommand::SubmitComment, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    // Stays 0 until setMovieId() is called, and packetBody() writes it as it stands.
    std::int32_t mMovieId = 0;
    std::optional<std::string> mContent;
};
