#pragma once

#include <cstdint>

// Reply statuses with a meaning to the client itself; every other non-zero status is the server's refusal of that
// one request.
namespace ZRStatus {
enum : std::uint32_t {
    kSuccess = 0,
    kSignInAgain = 301,  // the session is over; the user is told to sign in again
    kLocalFailure = 302, // made here: the request could not be sent, timed out or was dropped at sign-out
    kSessionEnded = 303, // the session is over, silently
};

// A sign-in refused with one of these also ends the session; other refusals only fail the sign-in.
inline bool endsSessionOnSignIn(std::uint32_t status) {
    return status == 200 || status == 201 || status == 202 || status == 206;
}

// Whatever the command, these end the session.
inline bool endsSession(std::uint32_t status) {
    return status == kSignInAgain || status == kSessionEnded;
}
} // namespace ZRStatus
