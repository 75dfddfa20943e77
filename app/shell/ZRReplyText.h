#pragma once

#include <optional>
#include <string>

namespace pf {
class Notification;
}

// The server's text of the reply a notification carries (its responseInfo); nothing without one.
std::optional<std::string> ZRReplyText(const pf::Notification& notification);

// What a failed request tells the person: the server's text when it sent one; otherwise, for a reply made here
// because none came (the session's time-out, no connection), "REQUEST_NOT_ANSWERED", and for a refusal without text
// "REQUEST_FAILED". A failure is never shown as nothing.
std::string ZRFailureText(const pf::Notification& notification);
