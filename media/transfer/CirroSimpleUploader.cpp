/*
 * Posts a file as a form and turns the request's callbacks into delegate calls. uploadFile drops
 * any earlier request, measures the file, fills the form and starts it; then requestDidSendBytes
 * reports progress, and requestFinished or requestFailed ends the upload. Each of these callbacks
 * first checks isCurrent, so one from a replaced request changes nothing. mKey, mFileSize,
 * mSentBytes and mRequest describe one upload at a time. The uploader must be held by a
 * shared_ptr, because the methods that call the delegate use shared_from_this.
 */
#include "media/transfer/CirroSimpleUploader.h"

#include "codecs/json/JSONCodec.h"
#include "http/HTFormDataRequest.h"
#include "media/transfer/CirroAuthPolicy.h"
#include "media/transfer/CirroPutExtra.h"
#include "media/transfer/CirroUploadDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The Cocoa error of a file that cannot be read, with the system's reason beneath it.
std::shared_ptr<pf::Error> fileReadError(const std::string& path, int error) {
    // Cocoa's read codes: 260 for no such file, 257 for no permission, 256 for other causes.
    // ENOTDIR, a path that runs through a plain file, counts as missing.
    const long code = (error == ENOENT || error == ENOTDIR) ? 260 : (error == EACCES ? 257 : 256);
    auto underlying = pf::Error::createWithDescription(pf::kPOSIXErrorDomain, error, std::strerror(error));
    auto info = pf::dict({{pf::kLocalizedDescriptionKey,
                           pf::str("The file at " + path + " cannot be read: " + std::strerror(error) + ".")},
                          {"NSFilePath", pf::str(path)},
                          {pf::kUnderlyingErrorKey, underlying}});
    return pf::Error::create(pf::kCocoaErrorDomain, code, info);
}

} // namespace

std::shared_ptr<CirroSimpleUploader> CirroSimpleUploader::initWithBucket(std::string bucket) {
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<CirroSimpleUploader>(new CirroSimpleUploader(std::move(bucket)));
}

std::shared_ptr<CirroSimpleUploader> CirroSimpleUploader::initForPublic() {
    return initWithBucket(kPublicBucket);
}

std::shared_ptr<CirroSimpleUploader> CirroSimpleUploader::initForPrivate() {
    return initWithBucket(kPrivateBucket);
}

// Only the scope is set, so the policy holds just "scope" and "deadline" and gets the default
// lifetime.
CirroSimpleUploader::CirroSimpleUploader(std::string bucket) : mBucket(std::move(bucket)) {
    CirroAuthPolicy policy;
    policy.setScope(mBucket);
    mToken = policy.makeToken(kAccessKey, kSecretKey).value_or(std::string());
}

CirroSimpleUploader::~CirroSimpleUploader() {
    cancel();
}

void CirroSimpleUploader::cancel() {
    if (!mRequest) return;
    // The delegates go first, so that cancelling does not call back. This also runs from the
    // destructor, where shared_from_this would throw.
    mRequest->clearDelegatesAndCancel();
    mRequest.reset();
}

bool CirroSimpleUploader::isCurrent(const HTRequest& request) const {
    return mRequest && mRequest.get() == &request;
}

void CirroSimpleUploader::uploadFile(const std::string& path, const std::string& key,
                                     const std::shared_ptr<CirroPutExtra>& extra) {
    // Comes before mKey changes, so the old request cannot report under the new key.
    cancel();
    mKey = key;
    struct stat attributes {};
    if (::stat(path.c_str(), &attributes) != 0) {
        // Copied at once, as later calls may overwrite errno.
        const int error = errno;
        // Told whatever the delegate is; it may let go of this uploader.
        auto self = shared_from_this();
        if (auto d = delegate()) d->uploadFailedError(mKey, fileReadError(path, error));
        return;
    }
    mFileSize = static_cast<std::int64_t>(attributes.st_size);
    mSentBytes = 0;

    auto url = pf::URL::create(pf::Bundle::main()->infoString(kUploadURLKey));
    if (!url) {
        auto self = shared_from_this();
        if (auto d = delegate())
            d->uploadFailedError(
                mKey, pf::Error::create(kErrorDomain, 400, pf::dict({{"error", pf::str("no upload address is set")}})));
        return;
    }
    mRequest = HTFormDataRequest::requestWithURL(url);
    mRequest->setDelegate(shared_from_this());
    mRequest->setUploadProgressDelegate(shared_from_this());
    mRequest->addRequestHeader("User-Agent", kUserAgent);

    mRequest->addPostValue(mToken, "token");
    if (mKey != kServiceNamedKey) mRequest->addPostValue(mKey, "key");
    if (extra) {
        // Only the value 1 sends the checksum, as decimal text: 0xFF goes out as "255".
        if (extra->checkCrc() == 1) mRequest->addPostValue(std::to_string(extra->crc32()), "crc32");
        if (const auto& params = extra->params()) {
            params->enumerateKeysAndObjects([this](const pf::Id& field, const pf::Id& value, bool&) {
                // A missing name or value is skipped; a name that is not a string is sent as its
                // description.
                if (!field || !value) return;
                auto name = pf::as<pf::String>(field);
                mRequest->addPostValue(value, name ? name->utf8() : field->description());
            });
        }
    }
    if (extra && extra->mimeType())
        mRequest->addFile(path, path, extra->mimeType(), "file");
    else
        mRequest->addFile(path, "file");
    // Started last, once the form and both delegates are in place.
    mRequest->startAsynchronous();
}

void CirroSimpleUploader::requestDidSendBytes(HTRequest& request, long long bytes) {
    if (!isCurrent(request)) return;
    // The count is an increment, so it is summed: for a 1000-byte file, 500 sent gives 0.5, and
    // 1200 with the form fields gives 1.2, cut to 1.
    mSentBytes += bytes;
    // An empty file would mean dividing by zero; its only progress is the 1.0 from
    // requestFinished.
    if (mFileSize <= 0) return;
    // The count covers the whole body, form fields included: the share is kept within [0, 1].
    const double share = std::clamp(static_cast<double>(mSentBytes) / static_cast<double>(mFileSize), 0.0, 1.0);
    auto self = shared_from_this();
    if (auto d = delegate()) d->uploadProgressUpdatedPercent(mKey, static_cast<float>(share));
}

void CirroSimpleUploader::requestFinished(HTRequest& request) {
    if (!isCurrent(request)) return;
    // A request can finish with an error reply such as 401, so any status but 200 is turned into a
    // failure here.
    if (request.responseStatusCode() != 200) {
        reportFailure(request);
        return;
    }
    auto self = shared_from_this();
    // Copied because the delegate may start another upload during the progress call, which
    // overwrites mKey.
    const std::string key = mKey;
    if (auto d = delegate()) d->uploadProgressUpdatedPercent(key, 1.0f);
    // A 200 reply is a success, also with an empty body.
    const std::string text = request.responseString();
    // The delegate is fetched again, as it may have gone or been replaced during the call above.
    if (auto d = delegate()) d->uploadSucceededHash(key, text);
}

void CirroSimpleUploader::requestFailed(HTRequest& request) {
    if (!isCurrent(request)) return;
    reportFailure(request);
}

// A 401 with {"error":"bad token"} gives code 401 and that text, even beside a transport error. A
// reply that is no JSON object, or has no "error", falls through to the transport error, whose
// code replaces the status.
std::shared_ptr<pf::Error> CirroSimpleUploader::failureError(int status, const std::optional<std::string>& responseText,
                                                             const std::shared_ptr<pf::Error>& transportError) {
    long code = status;
    std::shared_ptr<pf::Dictionary> info;
    if (responseText) {
        auto reply = pf::as<pf::Dictionary>(JSONCodecDeserializing::objectFromJSONString(*pf::str(*responseText)));
        if (auto error = reply ? reply->objectForKey("error") : nullptr) info = pf::dict({{"error", error}});
    }
    if (!info && transportError) {
        code = transportError->code();
        info = pf::dict({{"error", pf::str(transportError->localizedDescription())}});
    }
    return pf::Error::create(kErrorDomain, code, info);
}

void CirroSimpleUploader::reportFailure(HTRequest& request) {
    auto self = shared_from_this();
    auto d = delegate();
    if (!d) return;
    // Tells a missing reply from an empty one; a missing one is passed as nullopt, so failureError
    // skips the JSON step.
    bool present = false;
    const std::string text = request.responseString(&present);
    d->uploadFailedError(mKey,
                         failureError(request.responseStatusCode(),
                                      present ? std::optional<std::string>(text) : std::nullopt, request.error()));
}
