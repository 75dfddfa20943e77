#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf

// One recorded SDK operation: its action code, when it was asked and answered, and its network and error texts.
class Behavior {
public:
    Behavior() = default;
    explicit Behavior(const pf::Dictionary& dictionary) { initWithDictionary(dictionary); }
    virtual ~Behavior() = default;

    // Reads "action_name", "timestamp", "restimestamp", "network_status", "err_code" and "err_str".
    virtual void initWithDictionary(const pf::Dictionary& dictionary);
    // The keys above; the two times always (decimal text), each absent string left out.
    virtual std::shared_ptr<pf::MutableDictionary> toDictionary() const;
    // 1 for no action or "01...", 2 for "02...", 3 for "03...", else 0.
    long getActionType() const;

    const std::optional<std::string>& actionName() const { return mActionName; }
    void setActionName(std::optional<std::string> value) { mActionName = std::move(value); }
    int32_t timestamp() const { return mTimestamp; }
    void setTimestamp(int32_t value) { mTimestamp = value; }
    int32_t resTimestamp() const { return mResTimestamp; }
    void setResTimestamp(int32_t value) { mResTimestamp = value; }
    const std::optional<std::string>& netStatus() const { return mNetStatus; }
    void setNetStatus(std::optional<std::string> value) { mNetStatus = std::move(value); }
    const std::optional<std::string>& errCode() const { return mErrCode; }
    void setErrCode(std::optional<std::string> value) { mErrCode = std::move(value); }
    const std::optional<std::string>& errMsg() const { return mErrMsg; }
    void setErrMsg(std::optional<std::string> value) { mErrMsg = std::move(value); }

    // Whole seconds since 1970 on the platform clock, as records stamp them.
    static int32_t now();

protected:
    // The text of the key's value; nothing when absent or null.
    static std::optional<std::string> optionalString(const pf::Dictionary& dictionary, const char* key);
    static void putString(pf::MutableDictionary& dictionary, const char* key, const std::optional<std::string>& value);

private:
    std::optional<std::string> mActionName;
    int32_t mTimestamp = 0;
    int32_t mResTimestamp = 0;
    std::optional<std::string> mNetStatus;
    std::optional<std::string> mErrCode;
    std::optional<std::string> mErrMsg;
};
