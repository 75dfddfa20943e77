#pragma once

#include "http/HTRequestDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Error;
}
class CirroPutExtra;
class CirroUploadDelegate;
class HTFormDataRequest;

// Uploads one file at a time to a bucket of the cloud storage service: a multipart POST to the upload endpoint
// carrying the upload token, the object key and the file. Progress, success and failure go to the delegate on the
// main thread. The token is made once, when the uploader is made, and is valid for an hour: make a new uploader for
// each attempt. Main thread only.
class CirroSimpleUploader : public HTRequestDelegate,
                            public HTProgressDelegate,
                            public std::enable_shared_from_this<CirroSimpleUploader> {
public:
    static constexpr const char* kAccessKey = "Wm3Rz8KqT1vXn6Lp0YcH4sBd9GfJ2uAe7NoQ5ti_";
    static constexpr const char* kSecretKey = "pZ4kVn8Tc2Lx7RbQ0wMj5HsY3dGf9KaE1uNo6Wiq";
    static constexpr const char* kPublicBucket = "zirranpublic";
    static constexpr const char* kPrivateBucket = "zirranprivate";
    static constexpr const char* kUserAgent = "cirro-ios-sdk";
    static constexpr const char* kErrorDomain = "CirroErrorDomain";
    // The key "?" leaves the naming of the object to the service.
    static constexpr const char* kServiceNamedKey = "?";
    // Info key of the upload endpoint (plain HTTP, the root path of the service's upload host).
    static constexpr const char* kUploadURLKey = "ZRCloudUploadURL";

    static std::shared_ptr<CirroSimpleUploader> initWithBucket(std::string bucket);
    static std::shared_ptr<CirroSimpleUploader> initForPublic();
    static std::shared_ptr<CirroSimpleUploader> initForPrivate();
    // Cancels the upload in progress without telling anyone.
    ~CirroSimpleUploader() override;

    // Starts the upload of the file under the key, cancelling the one in progress. A file that cannot be read fails
    // at once, inside this call, with the file system's error.
    void uploadFile(const std::string& path, const std::string& key, const std::shared_ptr<CirroPutExtra>& extra);
    // Drops the current request without telling anyone; nothing happens without one.
    void cancel();

    const std::string& bucket() const { return mBucket; }
    const std::string& token() const { return mToken; }
    const std::string& key() const { return mKey; }
    // Not retained.
    std::shared_ptr<CirroUploadDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<CirroUploadDelegate>& delegate) { mDelegate = delegate; }
    // The current (or the last finished) request; null when none.
    const std::shared_ptr<HTFormDataRequest>& request() const { return mRequest; }

    // The error of a failed upload: code and "error" text from the service's JSON reply when it has one; else the
    // transport error's code and description; else the status alone, without user info.
    static std::shared_ptr<pf::Error> failureError(int status, const std::optional<std::string>& responseText,
                                                   const std::shared_ptr<pf::Error>& transportError);

    // The form request's callbacks.
    void requestDidSendBytes(HTRequest& request, long long bytes) override;
    void requestFinished(HTRequest& request) override;
    void requestFailed(HTRequest& request) override;

private:
    explicit CirroSimpleUploader(std::string bucket);
    void reportFailure(HTRequest& request);
    bool isCurrent(const HTRequest& request) const;

    std::string mBucket;
    std::string mToken;
    std::string mKey;
    std::int64_t mFileSize = 0;
    std::int64_t mSentBytes = 0;
    std::shared_ptr<HTFormDataRequest> mRequest;
    std::weak_ptr<CirroUploadDelegate> mDelegate;
};
