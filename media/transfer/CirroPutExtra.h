#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}

// Optional parts of an upload's form: extra text fields, the file part's content type and the file's CRC-32.
class CirroPutExtra {
public:
    // Field name to value; each value is sent as its text, in the dictionary's order.
    const std::shared_ptr<pf::Dictionary>& params() const { return mParams; }
    void setParams(std::shared_ptr<pf::Dictionary> params) { mParams = std::move(params); }
    // The file part's content type; its file name is then the whole path.
    const std::optional<std::string>& mimeType() const { return mMimeType; }
    void setMimeType(std::optional<std::string> mimeType) { mMimeType = std::move(mimeType); }
    std::uint32_t crc32() const { return mCrc32.load(); }
    void setCrc32(std::uint32_t crc) { mCrc32 = crc; }
    // 1: the "crc32" field is sent.
    std::uint32_t checkCrc() const { return mCheckCrc.load(); }
    void setCheckCrc(std::uint32_t check) { mCheckCrc = check; }

private:
    std::shared_ptr<pf::Dictionary> mParams;
    std::optional<std::string> mMimeType;
    std::atomic<std::uint32_t> mCrc32{0};
    std::atomic<std::uint32_t> mCheckCrc{0};
};
