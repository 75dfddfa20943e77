/*
 * Builds the body from the id and the type, which says what the id refers to.
 */
#include "core/commands/ZRPacketReportSend.h"

#include "core/commands/ZRPacketBodyBuilder.h"
#include "platform/foundation/Dictionary.h"

std::shared_ptr<pf::Dictionary> ZRPacketReportSend::packetBody() const {
    return ZRPacketBodyBuilder().addInt("reportId", mReportId).addInt("type", mType).body();
}
