#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

// What QQ answers the app; only the online states are sent here.
class QQApiInterfaceDelegate {
public:
    virtual ~QQApiInterfaceDelegate() = default;
    virtual void onReq(const pf::Id&) {}
    virtual void onResp(const pf::Id&) {}
    // QQ number -> "YES" or "NO".
    virtual void isOnlineResponse(const std::map<std::string, std::string>&) {}
};

// A small asynchronous job on the main thread; one runs at a time in the whole process.
class QQApiTask : public std::enable_shared_from_this<QQApiTask> {
public:
    virtual ~QQApiTask();
    // Runs internalMain on a later pass of the main run loop.
    void postOnMainThread();
    // Takes the process's slot and runs main; without the slot, runs whenSlotTaken.
    void internalMain();
    virtual void main() = 0;
    virtual void cancel() {}
    // The task that holds the slot, if any.
    static std::shared_ptr<QQApiTask> runningTask();

protected:
    // What a task posted while another holds the slot does; nothing by default.
    virtual void whenSlotTaken() {}
    // Frees the slot when this task holds it.
    void finish();
};

#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovRequest/ZozirovRequest.h"

namespace pf {
class UIImage;
class URLConnection;
class URLConnectionDelegate;
} // namespace pf

class QQApiMessage;

// Seconds a preview task waits for its request before it resends without it.
inline constexpr double kQQApiPreviewTimeout = 5;

// The base of the two preview tasks: the message whose link object gets a preview, the request, the timeout and
// the resend through the share script.
class QQApiTaskURLObjectPreview : public QQApiTask, public ZozirovRequestDelegate {
public:
    explicit QQApiTaskURLObjectPreview(std::shared_ptr<QQApiMessage> message) : mUrlMsg(std::move(message)) {}
    ~QQApiTaskURLObjectPreview() override;

    void onTimeout();
    // Marks the message with this task and hands it to the script again; at most once.
    void resendShareMessage();

    bool respondsToDidFailWithError() const override { return true; }
    void requestDidFailWithError(ZozirovRequest&, const std::shared_ptr<pf::Error>&) override { resendShareMessage(); }

    const std::shared_ptr<QQApiMessage>& urlMsg() const { return mUrlMsg; }
    const std::shared_ptr<ZozirovRequest>& request() const { return mRequest; }

protected:
    // Sends the request and waits for it, the timeout armed; the task keeps itself until the resend.
    void startRequest(std::shared_ptr<ZozirovRequest> request);
    void dropRequest();
    // A task that could not take the slot sends its message on at once, without a preview and marked, so the
    // share goes on and the script is not asked to wait again.
    void whenSlotTaken() override;

    std::shared_ptr<QQApiMessage> mUrlMsg;
    std::shared_ptr<ZozirovRequest> mRequest;
    std::shared_ptr<QQApiTask> mKeepAlive;
};

// Downloads a link object's preview image from its preview address.
class QQApiTaskDownloadURLObjectPreviewData : public QQApiTaskURLObjectPreview {
public:
    using QQApiTaskURLObjectPreview::QQApiTaskURLObjectPreview;
    void main() override;
    void requestDidLoadRawResponse(ZozirovRequest&, const std::string& data) override;
};

// Uploads a link object's preview image (downscaled, JPEG) and keeps the address the service answers.
class QQApiTaskUploadURLObjectPreviewData : public QQApiTaskURLObjectPreview {
public:
    using QQApiTaskURLObjectPreview::QQApiTaskURLObjectPreview;
    void main() override;
    bool respondsToDidLoad() const override { return true; }
    void requestDidLoad(ZozirovRequest&, const pf::Id& result, const std::string& data) override;
    // The upload address on the open-platform CGI host.
    static std::string uploadURL();
};

// Asks the presence service whether QQ numbers are online and answers the delegate.
class QQApiTaskGetQQUinOnlineStatues : public QQApiTask {
public:
    QQApiTaskGetQQUinOnlineStatues(std::vector<std::string> uins,
                                   const std::shared_ptr<QQApiInterfaceDelegate>& delegate)
        : mQQUins(std::move(uins)), mDelegate(delegate) {}
    ~QQApiTaskGetQQUinOnlineStatues() override;
    void main() override;
    void connectionDidReceiveData(const std::string& data);
    void connectionDidFinishLoading();
    void connectionDidFail();

private:
    class ConnectionDelegate;
    std::vector<std::string> mQQUins;
    std::weak_ptr<QQApiInterfaceDelegate> mDelegate;
    std::shared_ptr<pf::URLConnection> mConnection;
    std::shared_ptr<ConnectionDelegate> mConnectionDelegate;
    std::string mStringData;
    std::shared_ptr<QQApiTask> mKeepAlive;
};

// Whether the bytes decode as an image.
bool QQApiBytesAreImage(const std::string& bytes);
// The image scaled so its shorter side fits the target and cropped to it on the longer side, drawn turned by the
// image's orientation; the image itself when it already fits; nothing without an image or for a negative target.
std::shared_ptr<const pf::UIImage> QQApiImageScaledToFit(const std::shared_ptr<const pf::UIImage>& image, double width,
                                                         double height);
