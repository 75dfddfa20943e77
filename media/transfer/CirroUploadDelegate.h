#pragma once

#include <memory>
#include <string>

namespace pf {
class Error;
}

// Told how an upload of CirroSimpleUploader goes, on the main thread. Each call names the object key.
class CirroUploadDelegate {
public:
    virtual ~CirroUploadDelegate() = default;
    // The file is in the bucket; `hash` is the storage service's reply text.
    virtual void uploadSucceededHash(const std::string& key, const std::string& hash) = 0;
    virtual void uploadFailedError(const std::string& key, const std::shared_ptr<pf::Error>& error) = 0;
    // The share of the file sent, 0 to 1.
    virtual void uploadProgressUpdatedPercent(const std::string& /*key*/, float /*percent*/) {}
};
