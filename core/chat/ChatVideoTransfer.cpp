/*
 * Carries one chat video from local file to sent message, and makes a failed upload repeatable. An
 * upload item built by the factory does the work and reports back through the delegate callbacks:
 * success writes the public addresses into the message, commits it and sends it, while failure
 * marks it failed and saves a property list and a picture. A retry reads that property list back,
 * builds a new item from it and enters the same callbacks. The message is held weakly, so each
 * step copes with its being gone. The retry files are named after the message's id, so the message
 * has to be set before anything is saved or retried.
 */
#include "core/chat/ChatVideoTransfer.h"

#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRMessage.h"
#include "core/services/ZRCoreServices.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <cstdio>

namespace {

// Holds the one reference that shareTransfer fills and resetShared clears. Being a local static,
// it is created on first use.
std::shared_ptr<ChatVideoTransfer>& sharedSlot() {
    static std::shared_ptr<ChatVideoTransfer> transfer;
    return transfer;
}

std::string publicBase() {
    return pf::Bundle::main()->infoString(ZRChatServices::kPublicBucketBaseKey);
}

} // namespace

std::string ChatVideoTransfer::chatDirectory() {
    return pf::Paths::homeDirectory() + "/Library/Chat";
}

std::shared_ptr<ChatVideoTransfer> ChatVideoTransfer::shareTransfer() {
    auto& slot = sharedSlot();
    // The constructor is private, which std::make_shared could not reach. Shared ownership is
    // required, because attaching and detaching the delegate call shared_from_this.
    if (!slot) slot = std::shared_ptr<ChatVideoTransfer>(new ChatVideoTransfer());
    return slot;
}

void ChatVideoTransfer::resetShared() {
    sharedSlot().reset();
}

ChatVideoTransfer::ChatVideoTransfer() {
    if (!pf::FileUtil::isDirectory(chatDirectory())) pf::FileUtil::createDirectories(chatDirectory());
}

ChatVideoTransfer::~ChatVideoTransfer() {
    // Takes back a failure report that is still waiting; 0 means none is scheduled.
    if (mPendingFailure != 0) pf::RunLoop::main()->cancelPerform(mPendingFailure);
}

// Names the file after the current message's id: id 57 with "plist" gives "57.plist" in the chat
// directory. Without a live message the name falls back to "0.plist". The id comes from the
// message and not from mMsgId, so saving and retrying find the same file only with the same
// message set.
std::string ChatVideoTransfer::retryPath(const char* extension) const {
    auto m = message();
    char name[32];
    std::snprintf(name, sizeof name, "%d.%s", m ? static_cast<int>(m->msgId()) : 0, extension);
    return chatDirectory() + "/" + name;
}

void ChatVideoTransfer::observe(const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    if (item) item->attachDelegate(shared_from_this());
}

void ChatVideoTransfer::uploadVideo(const std::string& path, const ZRPicture& snapshot, std::uint32_t frame) {
    mSnapshot = snapshot;
    mFrame = static_cast<float>(frame);
    // The earlier item is detached before it is replaced, so that its callbacks are not taken for
    // those of the new upload.
    if (mTransferItem) mTransferItem->detachDelegate(shared_from_this());
    auto factory = ZRCoreServices::transferItemFactory();
    mTransferItem = factory ? factory->initPublicWithPath(path) : nullptr;
    observe(mTransferItem);
    if (mTransferItem) {
        mTransferItem->setSnapshot(snapshot, frame);
        mTransferItem->startUploadingFile();
    }
    mState = kStateUploading;
}

// Answers false when no property list was kept for the current message or it cannot be read as a
// dictionary; the transfer's fields are then unchanged.
bool ChatVideoTransfer::afreshUploadVideo() {
    const std::string path = retryPath("plist");
    if (!pf::FileUtil::isRegularFile(path)) return false;
    auto dictionary = pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(path));
    if (!dictionary) return false;
    return resendChatVideo(dictionary);
}

// Restarts only from a dictionary whose ZRState is the number 1 (kStateFailed). With any other
// dictionary, or null, nothing is changed and the answer just tells whether the state already is
// uploading.
bool ChatVideoTransfer::resendChatVideo(const std::shared_ptr<pf::Dictionary>& dictionary) {
    if (dictionary && pf::is<pf::Number>(dictionary->objectForKey("ZRState")) &&
        pf::intValue(dictionary->objectForKey("ZRState")) == kStateFailed) {
        // The picture is optional: without a codec or a readable png it stays empty and the upload
        // still restarts.
        ZRPicture picture;
        if (auto codec = ZRCoreServices::pictureCodec()) {
            if (auto bytes = pf::FileUtil::readFile(retryPath("png")))
                picture = codec->pictureWithData(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
        }
        mReceId = static_cast<std::uint32_t>(pf::longLongValue(dictionary->objectForKey("ZRReceId")));
        mMsgId = static_cast<std::uint32_t>(pf::longLongValue(dictionary->objectForKey("ZRMsgId")));
        mWindowState = pf::boolValue(dictionary->objectForKey("ZRWindowState"));
        if (mTransferItem) mTransferItem->detachDelegate(shared_from_this());
        auto factory = ZRCoreServices::transferItemFactory();
        auto itemDictionary = pf::as<pf::Dictionary>(dictionary->objectForKey("ZRDictionary"));
        // ZRDictionary is the item's own description as saveMessageData stored it. If it is
        // absent, no item can be built and the retry ends as failed.
        mTransferItem = factory && itemDictionary ? factory->initWithDictionary(itemDictionary) : nullptr;
        if (!mTransferItem) {
            // Nothing to restart from: the transfer stays failed.
            mState = kStateFailed;
            return false;
        }
        observe(mTransferItem);
        mTransferItem->setSnapshot(picture,
                                   static_cast<std::uint32_t>(pf::longLongValue(dictionary->objectForKey("ZRFrame"))));
        mTransferItem->startUploadingFile();
        mState = kStateUploading;
    }
    return mState == kStateUploading;
}

bool ChatVideoTransfer::saveMessageData() {
    const std::string plistPath = retryPath("plist");
    // The old list goes first, so a failed write cannot leave outdated retry data behind.
    if (pf::FileUtil::exists(plistPath)) pf::FileUtil::remove(plistPath);
    auto m = message();
    // These keys are the ones resendChatVideo reads, so both have to change together. ZRState
    // takes the state at this moment, which must already be kStateFailed for a later retry to
    // accept the list.
    auto dictionary = pf::mutableDict({{"ZRState", pf::num(mState)},
                                       {"ZRFrame", pf::num(static_cast<int>(mFrame))},
                                       {"ZRReceId", pf::num(mReceId)},
                                       {"ZRMsgId", pf::num(mMsgId)},
                                       {"ZRWindowState", pf::boolean(mWindowState)}});
    if (mTransferItem) {
        if (auto itemDictionary = mTransferItem->dictionary()) dictionary->setObject(itemDictionary, "ZRDictionary");
    }
    if (!pf::PropertyList::writeToFile(dictionary, plistPath)) return false;
    auto codec = ZRCoreServices::pictureCodec();
    // From here on false means only that the picture was not kept; the property list is already
    // written and is enough for a retry.
    if (!codec || !mSnapshot) return false;
    const std::vector<std::uint8_t> png = codec->pngData(mSnapshot);
    if (png.empty()) return false;
    return pf::FileUtil::writeFileAtomically(retryPath("png"),
                                             std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

bool ChatVideoTransfer::removeMessagePlist() {
    const std::string path = retryPath("plist");
    if (pf::FileUtil::exists(path)) pf::FileUtil::remove(path);
    return !pf::FileUtil::exists(path);
}

void ChatVideoTransfer::transferItemDidUpdate(const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    if (auto d = delegate()) d->updateWithTransferItem(item);
}

void ChatVideoTransfer::transferItemDidUploadFile(const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    if (!item) return;
    mUrl = publicBase() + item->fileName();
    mState = kStateUploaded;
    if (auto d = delegate()) d->transferCompleted(mUrl, static_cast<std::uint32_t>(mFrame));
    // The message may have been released during the upload; then the delegate still learns the
    // address, but nothing is stored or sent. Otherwise the content is filled in and committed
    // before sending, so the stored row already holds the address when the message goes out.
    if (auto m = message()) {
        m->setContent(mUrl);
        m->setFrame(static_cast<std::uint32_t>(mFrame));
        // Sending: the delivery receipt decides between delivered and failed.
        m->setState(ZRMessage::kStateSending);
        m->setSnapshotUrl(publicBase() + item->snapshotName());
        MessagesMgr::sharedInstance()->commitMessage(m);
        m->send();
    }
    // With the list gone, afreshUploadVideo finds nothing to restart for a video that has arrived.
    removeMessagePlist();
}

void ChatVideoTransfer::transferItemDidFail(const std::shared_ptr<ZRVideoTransferItemInterface>& /*item*/) {
    // The delayed block holds the transfer weakly, so waiting out kFailureDelay (one second) does
    // not keep it alive.
    std::weak_ptr<ChatVideoTransfer> weak = shared_from_this();
    mPendingFailure = pf::RunLoop::main()->performAfterDelay(
        [weak] {
            if (auto me = weak.lock()) {
                // Cleared before the report runs, so the destructor does not cancel a call that
                // has already been made.
                me->mPendingFailure = 0;
                me->transferFail();
            }
        },
        kFailureDelay);
}

void ChatVideoTransfer::transferFail() {
    auto m = message();
    if (m) {
        m->setState(ZRMessage::kStateFailed);
        MessagesMgr::sharedInstance()->commitMessage(m);
    }
    if (auto d = delegate()) d->transferFailWithMessage(m);
    // Set before saving, because the saved state decides whether resendChatVideo accepts the list.
    mState = kStateFailed;
    saveMessageData();
}
