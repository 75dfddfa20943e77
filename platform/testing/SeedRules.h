#pragma once

#include "platform/foundation/Object.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

// A frame of the app server's protocol: a 12-byte header of three little-endian unsigned 32-bit integers (length of
// the whole frame, command, request id) and an optional JSON body.
struct AppFrame {
    std::uint32_t length = 0;
    std::uint32_t command = 0;
    std::uint32_t rid = 0;
    std::string body;
    double time = 0;    // the shared clock when the frame was complete
    int connection = 0; // 1 for the first accepted connection, then 2, ...

    // The frame's bytes.
    static std::string encode(std::uint32_t command, std::uint32_t rid, const std::string& body = {});
    // The header's field at the byte offset (0: length, 4: command, 8: request id); `bytes` holds at least 12.
    static std::uint32_t field(const std::string& bytes, std::size_t at);
    // The frame at the start of `bytes` (whole there), received on the connection now.
    static AppFrame decode(const std::string& bytes, int connection);
};

// The reply body to a frame, or nothing for no reply.
using AppResponder = std::function<std::optional<std::string>(const AppFrame&)>;
// The reply that goes out for a frame, given the one found; nothing drops it.
using AppReplyFilter = std::function<std::optional<std::string>(const AppFrame&, std::string reply)>;

// Rules from a JSON seed file that answer the app server's frames:
//   {"rules": [{"command": 1001, "match": {"account": "demo"}, "reply": {...},
//               "pushes": [{"command": 2001, "rid": 0, "body": {...}}]}, ...]}
// A frame takes the first rule of its command whose "match" (optional) its JSON body contains: every field given
// must be present with an equal value, objects compared field by field the same way. The rule's "reply" (any JSON
// value, sent compact; none: the frame is taken and not answered) goes back with the frame's command and request id,
// then its "pushes" in order on the same connection. Placeholders "${NAME}" (letters, digits, '_') are filled from
// `substitutions` before the file is read: inside a JSON string the value is escaped, elsewhere written as is (a port
// number). Immutable once read.
class SeedRules {
public:
    struct Push {
        std::uint32_t command = 0;
        std::uint32_t rid = 0;
        std::string body;
    };
    struct Rule {
        std::uint32_t command = 0;
        Id match; // a dictionary, or null for every frame of the command
        std::optional<std::string> reply;
        std::vector<Push> pushes;

        // The bytes that answer the frame: `reply` (when there is one) with the frame's command and request id, then
        // the rule's pushes.
        std::string answer(const AppFrame& frame, const std::optional<std::string>& reply) const;
    };

    // The rules of the file; nothing, with the reason in *error, for an unreadable file, bad JSON, a malformed rule
    // or a placeholder without a value.
    static std::shared_ptr<const SeedRules> read(const std::string& path,
                                                 const std::map<std::string, std::string>& substitutions,
                                                 std::string* error = nullptr);
    // The same from the seed's text; `name` heads the reason in *error.
    static std::shared_ptr<const SeedRules> parse(const std::string& seed,
                                                  const std::map<std::string, std::string>& substitutions,
                                                  std::string* error = nullptr, const std::string& name = "seed");

    // The first rule that takes the frame, or null.
    std::shared_ptr<const Rule> ruleFor(const AppFrame& frame) const;

private:
    std::vector<std::shared_ptr<const Rule>> mRules;
};

} // namespace pf
