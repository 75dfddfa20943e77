/*
 * Runs share-preview and online-query jobs one at a time through a process-wide slot guarded by
 * one mutex. postOnMainThread queues internalMain, which either claims the slot and calls main or
 * calls whenSlotTaken, and a claimed slot goes back through finish or the destructor. The preview
 * tasks fetch or upload a link's image, then hand the message on through resendShareMessage
 * whether the request answers, fails or times out. The online query gathers its reply in pieces
 * and passes the parsed states to its delegate. Waiting tasks own themselves through mKeepAlive,
 * which their ending methods clear.
 */
#include "sdk/qq/QQApi/QQApiTask.h"

#include <mutex>

#include "platform/base/RunLoop.h"
#include "sdk/qq/QQApi/QQApi.h"

namespace {

std::mutex gSlotLock;
std::weak_ptr<QQApiTask> gSlot;
// Identifies the holder by address, because the destructor must recognise its own claim when gSlot
// has already expired. Both variables change together under gSlotLock.
const QQApiTask* gSlotOwner = nullptr;

} // namespace

QQApiTask::~QQApiTask() {
    std::lock_guard<std::mutex> guard(gSlotLock);
    if (gSlotOwner == this) {
        gSlotOwner = nullptr;
        gSlot.reset();
    }
}

std::shared_ptr<QQApiTask> QQApiTask::runningTask() {
    std::lock_guard<std::mutex> guard(gSlotLock);
    return gSlot.lock();
}

void QQApiTask::postOnMainThread() {
    // The captured pointer keeps the task alive until internalMain returns. A task that waits
    // longer needs mKeepAlive. The task must already be owned by a shared_ptr.
    auto self = shared_from_this();
    pf::RunLoop::main()->perform([self] { self->internalMain(); });
}

void QQApiTask::internalMain() {
    bool won = false;
    {
        std::lock_guard<std::mutex> guard(gSlotLock);
        if (!gSlotOwner) {
            gSlotOwner = this;
            gSlot = weak_from_this();
            won = true;
        }
    }
    // main runs with the lock released, since it may call finish at once and gSlotLock is not
    // recursive.
    if (won) {
        main();
    } else {
        whenSlotTaken();
    }
}

// Does nothing for a task that does not hold the slot, so it may be called twice or by a task that
// lost the claim.
void QQApiTask::finish() {
    std::lock_guard<std::mutex> guard(gSlotLock);
    if (gSlotOwner == this) {
        gSlotOwner = nullptr;
        gSlot.reset();
    }
}

// Preview tasks

#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/Share/JSQQApi.h"

QQApiTaskURLObjectPreview::~QQApiTaskURLObjectPreview() {
    if (mRequest) mRequest->cancel();
    pf::RunLoop::main()->cancelPreviousPerformRequests(this);
}

void QQApiTaskURLObjectPreview::dropRequest() {
    if (mRequest) {
        // The delegate is detached before cancel, so the request no longer points at this task
        // when it is stopped.
        mRequest->setDelegate(nullptr);
        mRequest->cancel();
        mRequest = nullptr;
    }
}

void QQApiTaskURLObjectPreview::startRequest(std::shared_ptr<ZozirovRequest> request) {
    mRequest = std::move(request);
    // A deliberate ownership cycle: once internalMain returns, this keeps the task alive until
    // resendShareMessage breaks it.
    mKeepAlive = shared_from_this();
    mRequest->connect();
    // The timer holds only a weak pointer and is keyed by this, so that resendShareMessage and the
    // destructor can cancel it.
    std::weak_ptr<QQApiTask> weak = weak_from_this();
    pf::RunLoop::main()->performAfterDelay(
        [weak] {
            if (auto task = std::dynamic_pointer_cast<QQApiTaskURLObjectPreview>(weak.lock())) task->onTimeout();
        },
        kQQApiPreviewTimeout, {pf::kDefaultRunLoopMode}, this);
}

void QQApiTaskURLObjectPreview::onTimeout() {
    dropRequest();
    resendShareMessage();
}

void QQApiTaskURLObjectPreview::resendShareMessage() {
    // Holds the task through the whole method, because clearing mKeepAlive below may release the
    // last other reference.
    auto keep = shared_from_this();
    if (mUrlMsg && std::dynamic_pointer_cast<QQApiURLObject>(mUrlMsg->object())) {
        // The message leaves mUrlMsg before the script is called, so a nested or late call finds
        // nothing and cannot send it twice. The slot is still held during the send, so runningTask
        // gives this task until finish.
        auto message = std::move(mUrlMsg);
        mUrlMsg = nullptr;
        message->setAssociatedTask(keep);
        JSQQApi::js_sendMessageToQQ(message);
    }
    pf::RunLoop::main()->cancelPreviousPerformRequests(this);
    dropRequest();
    finish();
    mKeepAlive = nullptr;
}

void QQApiTaskURLObjectPreview::whenSlotTaken() {
    resendShareMessage();
}

void QQApiTaskDownloadURLObjectPreviewData::main() {
    auto link = mUrlMsg ? std::dynamic_pointer_cast<QQApiURLObject>(mUrlMsg->object()) : nullptr;
    // With nothing to download the slot is given back at once instead of waiting for the
    // destructor.
    if (!link || link->previewImageURL().empty()) {
        finish();
        return;
    }
    dropRequest();
    startRequest(ZozirovRequest::getRequestWithParams(
        pf::MutableDictionary::create(), "GET",
        std::static_pointer_cast<QQApiTaskDownloadURLObjectPreviewData>(shared_from_this()), link->previewImageURL()));
}

void QQApiTaskDownloadURLObjectPreviewData::requestDidLoadRawResponse(ZozirovRequest&, const std::string& data) {
    auto link = mUrlMsg ? std::dynamic_pointer_cast<QQApiURLObject>(mUrlMsg->object()) : nullptr;
    // Bytes that do not decode, such as an error page, are dropped, and the message goes on
    // without them.
    if (link && QQApiBytesAreImage(data)) link->setPreviewImageData(data);
    resendShareMessage();
}

std::string QQApiTaskUploadURLObjectPreviewData::uploadURL() {
    std::string host = pf::Bundle::main()->infoString(kQQUploadHostInfoKey);
    return "http://" + host + "/qqconnectopen/upload_share_image";
}

void QQApiTaskUploadURLObjectPreviewData::main() {
    auto link = mUrlMsg ? std::dynamic_pointer_cast<QQApiURLObject>(mUrlMsg->object()) : nullptr;
    if (!link || !link->previewImageData()) {
        finish();
        return;
    }
    auto image = pf::UIImage::imageWithData(pf::Data::create(*link->previewImageData()));
    if (!image) {
        // An undecodable preview is removed from the link, and the resend waits for a later run
        // loop pass. The callback is weak, so mKeepAlive has to carry the task until then.
        link->setPreviewImageData(std::nullopt);
        mKeepAlive = shared_from_this();
        std::weak_ptr<QQApiTask> weak = weak_from_this();
        pf::RunLoop::main()->perform([weak] {
            if (auto task = std::dynamic_pointer_cast<QQApiTaskURLObjectPreview>(weak.lock())) {
                task->resendShareMessage();
            }
        });
        return;
    }
    // Shrinks the preview to at most 140 by 140 pixels before encoding. If encoding gives nothing,
    // the request is still sent, without the share_image parameter.
    auto jpeg = pf::UIImageJPEGRepresentation(QQApiImageScaledToFit(image, 140, 140), 0.8);
    dropRequest();
    auto parameters = pf::MutableDictionary::create();
    if (jpeg) parameters->setObject(jpeg, "share_image");
    startRequest(ZozirovRequest::getRequestWithParams(
        parameters, "POST", std::static_pointer_cast<QQApiTaskUploadURLObjectPreviewData>(shared_from_this()),
        uploadURL()));
}

void QQApiTaskUploadURLObjectPreviewData::requestDidLoad(ZozirovRequest&, const pf::Id& result, const std::string&) {
    auto link = mUrlMsg ? std::dynamic_pointer_cast<QQApiURLObject>(mUrlMsg->object()) : nullptr;
    // Expects a reply shaped as a dictionary "result" holding a string "url". If either level is
    // missing or has another type, url stays null and the link keeps its old address.
    auto reply = pf::as<pf::Dictionary>(result);
    auto inner = reply ? reply->dictionaryForKey("result") : nullptr;
    auto url = inner ? inner->stringForKey("url") : nullptr;
    if (link && url) link->setPreviewImageURL(url->utf8());
    resendShareMessage();
}

// Online query

class QQApiTaskGetQQUinOnlineStatues::ConnectionDelegate : public pf::URLConnectionDelegate {
public:
    // Stands between the connection and the task with a raw back pointer. The task's destructor
    // clears it, so a callback arriving after that is ignored.
    explicit ConnectionDelegate(QQApiTaskGetQQUinOnlineStatues& task) : mTask(&task) {}
    void connectionDidReceiveData(pf::URLConnection&, const std::string& data) override {
        if (mTask) mTask->connectionDidReceiveData(data);
    }
    void connectionDidFinishLoading(pf::URLConnection&) override {
        if (mTask) mTask->connectionDidFinishLoading();
    }
    void connectionDidFailWithError(pf::URLConnection&, const std::shared_ptr<pf::Error>&) override {
        if (mTask) mTask->connectionDidFail();
    }
    QQApiTaskGetQQUinOnlineStatues* mTask;
};

QQApiTaskGetQQUinOnlineStatues::~QQApiTaskGetQQUinOnlineStatues() {
    if (mConnectionDelegate) mConnectionDelegate->mTask = nullptr;
    if (mConnection) mConnection->cancel();
}

void QQApiTaskGetQQUinOnlineStatues::main() {
    // Drops what an earlier run left behind, so its bytes cannot mix with the new reply.
    if (mConnection) mConnection->cancel();
    mConnection = nullptr;
    mStringData.clear();
    auto url = pf::URL::create(QQOpenApiUtility::urlStringWithQQUinsArray(mQQUins));
    if (!url) {
        finish();
        return;
    }
    // The connection reaches the task only through the raw pointer in ConnectionDelegate, so the
    // task must own itself until loading ends or fails.
    mKeepAlive = shared_from_this();
    mConnectionDelegate = std::make_shared<ConnectionDelegate>(*this);
    mStringData.reserve(2048);
    mConnection = pf::URLConnection::connectionWithRequest(
        pf::URLRequest(url, pf::URLRequestCachePolicy::UseProtocolCachePolicy, 60), mConnectionDelegate);
}

void QQApiTaskGetQQUinOnlineStatues::connectionDidReceiveData(const std::string& data) {
    mStringData += data;
}

void QQApiTaskGetQQUinOnlineStatues::connectionDidFinishLoading() {
    auto keep = shared_from_this();
    mConnection = nullptr;
    // Parsing waits for the end of the load because one reply may arrive in several pieces.
    auto states = QQOpenApiUtility::dictionaryWithReturnString(mStringData, mQQUins);
    mStringData.clear();
    // A delegate that has gone away is skipped. The slot is freed only after this call returns.
    if (auto delegate = mDelegate.lock()) delegate->isOnlineResponse(states);
    finish();
    mKeepAlive = nullptr;
}

// Releases the slot and the self-reference as the successful path does, but does not call
// mDelegate.
void QQApiTaskGetQQUinOnlineStatues::connectionDidFail() {
    auto keep = shared_from_this();
    mConnection = nullptr;
    finish();
    mKeepAlive = nullptr;
}

void QQApi::getQQUinOnlineStatues(const std::vector<std::string>& uins,
                                  const std::shared_ptr<QQApiInterfaceDelegate>& delegate) {
    std::make_shared<QQApiTaskGetQQUinOnlineStatues>(uins, delegate)->postOnMainThread();
}

// Images

bool QQApiBytesAreImage(const std::string& bytes) {
    return !bytes.empty() && pf::UIImage::imageWithData(pf::Data::create(bytes)) != nullptr;
}

std::shared_ptr<const pf::UIImage> QQApiImageScaledToFit(const std::shared_ptr<const pf::UIImage>& image, double width,
                                                         double height) {
    if (!image || width < 0 || height < 0) return nullptr;
    double w = image->size().width;
    double h = image->size().height;
    // Turns points into pixels: a 100 by 100 image at scale 2 is measured as 200 by 200.
    if (image->scale() != 1) {
        w *= image->scale();
        h *= image->scale();
    }
    if (w <= width && h <= height) return image;
    // Scales by the shorter side. For 280 by 560 into 140 by 140 the ratio is 140.01 / 280.01,
    // giving 140 by 280 after truncation. The added 0.01 keeps rounding error from truncating the
    // fitted side to 139.
    double ratio = w < h ? (width + 0.01) / (w + 0.01) : (height + 0.01) / (h + 0.01);
    double scaledWidth = std::trunc(w);
    double scaledHeight = std::trunc(h);
    if (ratio < 1) {
        scaledWidth = std::trunc(scaledWidth * ratio);
        scaledHeight = std::trunc(scaledHeight * ratio);
    }
    // The canvas is cut to the target, here 140 by 140. When the shorter side already fits, as
    // with 100 by 200, the ratio exceeds 1, nothing is enlarged and the canvas becomes 100 by 140.
    auto canvasWidth = static_cast<std::size_t>(std::min(scaledWidth, width));
    auto canvasHeight = static_cast<std::size_t>(std::min(scaledHeight, height));
    auto context =
        pf::CGBitmapContextCreate(nullptr, canvasWidth, canvasHeight, 8, 0, pf::CGColorSpaceCreateDeviceRGB(),
                                  pf::kCGImageAlphaPremultipliedFirst | pf::kCGBitmapByteOrder32Little);
    if (!context) return nullptr;
    // Moving the origin to the centre makes the rotation turn about the middle of the canvas.
    pf::CGContextTranslateCTM(context, canvasWidth / 2.0, canvasHeight / 2.0);
    switch (image->imageOrientation()) {
    case pf::UIImageOrientationDown:
    case pf::UIImageOrientationDownMirrored:
        pf::CGContextRotateCTM(context, M_PI);
        break;
    case pf::UIImageOrientationLeft:
    case pf::UIImageOrientationLeftMirrored:
        pf::CGContextRotateCTM(context, M_PI / 2);
        break;
    case pf::UIImageOrientationRight:
    case pf::UIImageOrientationRightMirrored:
        pf::CGContextRotateCTM(context, -M_PI / 2);
        break;
    default:
        break;
    }
    auto bitmap = image->CGImage();
    // Uses the stored bitmap's own sides, which a quarter turn swaps: an image shown as 280 by 560
    // may be stored as 560 by 280.
    double drawWidth = static_cast<double>(pf::CGImageGetWidth(bitmap));
    double drawHeight = static_cast<double>(pf::CGImageGetHeight(bitmap));
    if (ratio < 1) {
        drawWidth *= ratio;
        drawHeight *= ratio;
    }
    // Centring the rectangle on the origin crops the longer side equally at both ends. A height of
    // 280 on a canvas of 140 loses 70 at each end.
    pf::CGContextDrawImage(context, pf::CGRectMake(-drawWidth / 2, -drawHeight / 2, drawWidth, drawHeight), bitmap);
    return pf::UIImage::imageWithCGImage(pf::CGBitmapContextCreateImage(context));
}
