/*
 * Carries a verification's outcome from the background request to the main queue.
 */
#pragma once

#include <optional>
#include <string>

// The result of one API key verification.
class VerifyAKResponse {
public:
    int errorCode() const { return mErrorCode; }
    void setErrorCode(int code) { mErrorCode = code; }
    const std::optional<std::string>& message() const { return mMessage; }
    void setMessage(std::optional<std::string> message) { mMessage = std::move(message); }

private:
    // Failure until a reply or error says otherwise; 0 means success.
    int mErrorCode = -1;
    std::optional<std::string> mMessage;
};
