/*
 * Carries failures as C++ exceptions: the variadic raise formats a reason and hands it to
 * raiseException, which throws an Exception by value, so a handler can catch it by reference as
 * Exception or as std::exception.
 */
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "platform/foundation/Format.h"

namespace pf {

// A forward declaration is enough here because only a shared_ptr to it is stored; code that reads
// the user info includes Dictionary.h.
class Dictionary;

inline constexpr const char* kInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* kRangeException = "NSRangeException";
inline constexpr const char* kInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* kMallocException = "NSMallocException";
inline constexpr const char* kGenericException = "NSGenericException";
inline constexpr const char* kInvalidArchiveOperationException = "NSInvalidArchiveOperationException";
inline constexpr const char* kInvalidUnarchiveOperationException = "NSInvalidUnarchiveOperationException";

// A raised platform exception: a name, a reason and optional user info.
class Exception : public std::exception {
public:
    Exception(std::string name, std::string reason, std::shared_ptr<Dictionary> userInfo = nullptr);

    const std::string& name() const { return mName; }
    const std::string& reason() const { return mReason; }
    const std::shared_ptr<Dictionary>& userInfo() const { return mUserInfo; }
    // Points into mReason, so the text is valid only while this exception object lives.
    const char* what() const noexcept override { return mReason.c_str(); }

private:
    std::string mName;
    std::string mReason;
    std::shared_ptr<Dictionary> mUserInfo;
};

[[noreturn]] void raiseException(std::string name, std::string reason, std::shared_ptr<Dictionary> userInfo = nullptr);

// Raises an Exception whose reason is stringWithFormat(format, args...).
template <class... A> [[noreturn]] void raise(const char* name, const char* format, const A&... args) {
    // User info stays null this way; call raiseException directly to attach some.
    raiseException(name, stringWithFormat(format, args...));
}

} // namespace pf
