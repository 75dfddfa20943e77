/*
 * Carries a push token from the platform to the server and remembers how far it got. A new token
 * is turned into hex, saved to the file and, for an authorized user, sent in an upload packet; the
 * reply returns through packetDidReceiveResponse(), which records the accepted token and saves
 * again. The pending request is both the busy mark and the key by which a reply is recognized.
 * Separately, a flag holds an opening from a push notification until it can be reported.
 */
#include "core/devicetoken/ZRDeviceTokenModel.h"

#include "core/commands/ZRPacketReportAPNSSend.h"
#include "core/commands/ZRPacketUploadDeviceTokenSend.h"
#include "core/commands/ZRSignedInUserInterface.h"
#include "core/devicetoken/ZRDeviceTokenBinding.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/packets/ZRPacketValues.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"

namespace {

bool signedInUserIsAuthorized() {
    auto user = ZRCoreServices::signedInUser();
    return user && user->isAuthorized();
}

void send(const std::shared_ptr<ZRPacketSendBase>& packet) {
    if (auto center = NFNetworkCenter::sharedCenter()) center->sendPacket(packet);
}

std::shared_ptr<ZRDeviceTokenModel>& sharedSlot() {
    // The slot is allocated on the heap and never deleted, so it stays usable while other static
    // objects are destroyed at exit.
    static std::shared_ptr<ZRDeviceTokenModel>* shared = new std::shared_ptr<ZRDeviceTokenModel>();
    return *shared;
}

} // namespace

std::shared_ptr<ZRDeviceTokenModel> ZRDeviceTokenModel::sharedModel() {
    auto& shared = sharedSlot();
    if (!shared) shared = create();
    return shared;
}

void ZRDeviceTokenModel::resetSharedModel() {
    sharedSlot().reset();
}

std::shared_ptr<ZRDeviceTokenModel> ZRDeviceTokenModel::create() {
    auto model = std::shared_ptr<ZRDeviceTokenModel>(new ZRDeviceTokenModel());
    model->loadData();
    return model;
}

void ZRDeviceTokenModel::registerWithClient() {
    ZRCoreServices::setDeviceTokenBinding(std::make_shared<ZRDeviceTokenBinding>());
}

std::string ZRDeviceTokenModel::tokenFilePath() {
    return ZRCoreServices::libraryPath() + "/" + kFileName;
}

void ZRDeviceTokenModel::registerDeviceToken(std::string_view tokenBytes) {
    auto model = sharedModel();
    // Stored before binding because bind() uploads whatever token is stored. An unchanged token
    // writes no file, yet still goes on to bind().
    model->setLatestDeviceToken(hexString(tokenBytes));
    if (signedInUserIsAuthorized()) model->bind();
}

void ZRDeviceTokenModel::bindSharedModel() {
    auto model = sharedModel();
    model->bind();
    model->reportApnsIfNeeded();
}

void ZRDeviceTokenModel::unbindSharedModel() {
    sharedModel()->unbind();
}

void ZRDeviceTokenModel::didReceiveAPNSOnSharedModel() {
    sharedModel()->didReceiveAPNS();
}

void ZRDeviceTokenModel::loadData() {
    // A missing, unreadable or corrupt file, and values that are not texts, count as absent.
    auto stored = pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(tokenFilePath()));
    mLatestDeviceToken = ZRPacketValues::stringForKey(stored, kLatestDeviceTokenKey);
    mUploadedDeviceToken = ZRPacketValues::stringForKey(stored, kUploadedDeviceTokenKey);
}

void ZRDeviceTokenModel::bind() {
    // A pending request blocks further uploads until its reply arrives or unbind() drops it.
    if (mRequest) return;
    mRequest = ZRPacketUploadDeviceTokenSend::create();
    mRequest->setDelegate(std::dynamic_pointer_cast<ZRDeviceTokenModel>(self()));
    mRequest->setDeviceToken(mLatestDeviceToken);
    send(mRequest);
}

void ZRDeviceTokenModel::unbind() {
    mUploadedDeviceToken = std::string();
    // Dropping the request makes a late reply fail the check in packetDidReceiveResponse() and
    // lets the next bind() send at once.
    mRequest.reset();
}

void ZRDeviceTokenModel::setLatestDeviceToken(const std::optional<std::string>& token) {
    // An absent stored token differs from every text, so the first token is always kept and saved.
    if (!token || token == mLatestDeviceToken) return;
    mLatestDeviceToken = token;
    saveData();
}

void ZRDeviceTokenModel::saveData() {
    auto values = pf::MutableDictionary::create();
    // An absent token leaves its key out, which loadData() reads back as absent.
    if (mLatestDeviceToken) values->setObject(pf::String::create(*mLatestDeviceToken), kLatestDeviceTokenKey);
    if (mUploadedDeviceToken) values->setObject(pf::String::create(*mUploadedDeviceToken), kUploadedDeviceTokenKey);
    // The tokens in memory still hold; a launch that finds no file reports the token again.
    if (!pf::PropertyList::writeToFile(values, tokenFilePath()))
        pf::Logger::log("ZRDeviceTokenModel", "The device tokens could not be saved to " + tokenFilePath());
}

void ZRDeviceTokenModel::reportApnsIfNeeded() {
    if (!mNeedsReport) return;
    // Cleared before sending, so several notifications that arrive before a report give a single
    // packet.
    mNeedsReport = false;
    send(ZRPacketReportAPNSSend::create());
}

void ZRDeviceTokenModel::didReceiveAPNS() {
    // Set before the user check: without an authorized user the flag stays set until
    // bindSharedModel() reports it.
    mNeedsReport = true;
    if (signedInUserIsAuthorized()) reportApnsIfNeeded();
}

void ZRDeviceTokenModel::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                                  const std::shared_ptr<ZRPacketRecvBase>& response) {
    if (!mRequest || packet != mRequest) return;
    // Released whatever the status, so a refused upload does not block the next bind(). Only
    // status 0 counts as acceptance.
    mRequest.reset();
    if (response && response->status() == 0) {
        mUploadedDeviceToken = mLatestDeviceToken;
        saveData();
    }
}

std::string ZRDeviceTokenModel::hexString(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    // The bytes are read as unsigned because a negative char would index outside the digit table.
    for (unsigned char byte : bytes) {
        // The high half comes first: byte 0xA7 gives index 10, "A", then index 7, "7".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}
