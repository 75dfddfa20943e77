#pragma once

#include "platform/appserving/AppFrame.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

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
