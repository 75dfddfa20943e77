/*
 * Carries the outcome of a call from the code that fills it to the callback that reads it, through
 * plain setters and getters without checks or locking. The archive functions cover the fields
 * except the user data. Text fields are optional, so absent and empty stay distinct.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
}

// The result of one open-API call, web page or app-to-app exchange: a transport code, the SDK's detailed error
// code, a message and the reply itself. Archivable with keyed coding (without userData).
class APIResponse : public pf::Coding {
public:
    // Shared by registerClass and classChain, so the registered name and the reported one cannot
    // drift apart.
    static constexpr const char* kClassName = "APIResponse";

    static std::shared_ptr<APIResponse> create() { return std::make_shared<APIResponse>(); }
    // Registers the class for unarchiving.
    static void registerClass();

    int detailRetCode() const { return mDetailRetCode; }
    void setDetailRetCode(int value) { mDetailRetCode = value; }
    int retCode() const { return mRetCode; }
    void setRetCode(int value) { mRetCode = value; }
    int seq() const { return mSeq; }
    void setSeq(int value) { mSeq = value; }
    const std::optional<std::string>& errorMsg() const { return mErrorMsg; }
    void setErrorMsg(std::optional<std::string> value) { mErrorMsg = std::move(value); }
    const std::shared_ptr<pf::Dictionary>& jsonResponse() const { return mJsonResponse; }
    void setJsonResponse(std::shared_ptr<pf::Dictionary> value) { mJsonResponse = std::move(value); }
    const std::optional<std::string>& message() const { return mMessage; }
    void setMessage(std::optional<std::string> value) { mMessage = std::move(value); }
    const pf::Id& userData() const { return mUserData; }
    void setUserData(pf::Id value) { mUserData = std::move(value); }

    // Lists the class first and its ancestor after it.
    std::vector<std::string> classChain() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<APIResponse> initWithCoder(pf::KeyedDecoder& coder);

private:
    int mDetailRetCode = 0;
    // APIBase sets 0 for a usable reply and 1 for a failure. The default is also 0, so a failing
    // path must set it explicitly.
    int mRetCode = 0;
    int mSeq = 0;
    std::optional<std::string> mErrorMsg;
    // Null unless a reply was stored; APIBase leaves it null for an empty or unreadable one, so
    // check before use.
    std::shared_ptr<pf::Dictionary> mJsonResponse;
    std::optional<std::string> mMessage;
    // Left out of encodeWithCoder, so it is null after decoding.
    pf::Id mUserData;
};
