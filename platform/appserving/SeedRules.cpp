/*
 * Turns a seed's text into rules and picks the one that answers a frame. Loading fills the
 * placeholders in the text, parses the result as JSON and converts the entries in order, and the
 * first bad one ends the load with its reason. Replies and push bodies become compact text at that
 * point, so answering a frame is a matter of putting headers before stored text. The reply is
 * handed to answer() separately, so one changed by a filter can go out in place of the rule's own.
 */
#include "platform/appserving/SeedRules.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"

#include <cctype>

namespace pf {

namespace {

// The body contains the pattern: every field of a pattern object is present in the value with a value it contains
// in turn; anything else compares equal.
bool contains(const Id& value, const Id& pattern) {
    // A field the body lacks arrives here as null and matches nothing.
    if (!value) return false;
    if (auto fields = std::dynamic_pointer_cast<Dictionary>(pattern)) {
        // Extra fields in the body do not matter: {"a": 1, "b": 2} contains {"a": 1}, and an empty
        // pattern object takes any object. An array is not searched but compared whole.
        auto object = std::dynamic_pointer_cast<Dictionary>(value);
        if (!object) return false;
        bool all = true;
        fields->enumerateKeysAndObjects([&](const Id& key, const Id& expected, bool& stop) {
            if (!contains(object->objectForKey(key), expected)) {
                all = false;
                stop = true;
            }
        });
        return all;
    }
    return pattern->isEqual(*value);
}

// The seed's text with its placeholders filled: escaped inside JSON strings, as is elsewhere.
bool fillPlaceholders(const std::string& text, const std::map<std::string, std::string>& substitutions,
                      std::string& out, std::string& error) {
    out.clear();
    // Whether the scan stands between two JSON quotes, which decides how a value is written.
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            std::size_t end = i + 2;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            // A character outside the name's set, such as '-', stops the scan and counts as
            // unclosed too.
            if (end == text.size() || text[end] != '}') {
                error = "an unclosed placeholder at byte " + std::to_string(i);
                return false;
            }
            const std::string name = text.substr(i + 2, end - i - 2);
            auto found = substitutions.find(name);
            if (found == substitutions.end()) {
                error = "no value for the placeholder ${" + name + "}";
                return false;
            }
            if (!inString) {
                // With PORT given as 8080, "port": ${PORT} becomes "port": 8080, a number to the
                // parser.
                out += found->second;
            } else {
                for (const char v : found->second) {
                    const auto u = static_cast<unsigned char>(v);
                    if (v == '"' || v == '\\') {
                        out += '\\';
                        out += v;
                    } else if (u < 0x20) {
                        static const char* hex = "0123456789abcdef";
                        out += "\\u00";
                        out += hex[u >> 4];
                        out += hex[u & 15];
                    } else {
                        out += v;
                    }
                }
            }
            // Stops on the closing brace, which the loop's own step passes. The value put in is
            // not scanned, so a placeholder or a quote inside it has no effect here.
            i = end;
            continue;
        }
        out += c;
        // The escaped character is copied along with its backslash, so \" does not end the string.
        if (inString && c == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else if (c == '"') {
            inString = !inString;
        }
    }
    return true;
}

// A command or request id: a whole number within 32 bits.
bool readUint32(const Id& value, std::uint32_t& out) {
    auto number = std::dynamic_pointer_cast<Number>(value);
    if (!number) return false;
    const double d = number->doubleValue();
    // The range is tested first because converting a double that does not fit is undefined. 1001
    // passes; 1001.5 is cut to 1001, no longer compares equal and fails.
    if (d < 0 || d > 4294967295.0 || d != static_cast<double>(static_cast<std::uint32_t>(d))) return false;
    out = static_cast<std::uint32_t>(d);
    return true;
}

// Fragments are allowed because a reply may be a bare string or number as well as an object or
// array.
std::optional<std::string> compact(const Id& value) {
    return PlatformJson::stringWithJSONObject(value, PlatformJson::kWritingFragmentsAllowed |
                                                         PlatformJson::kWritingWithoutEscapingSlashes);
}

} // namespace

// The reply repeats the frame's own command and request id, while a push carries the ones from the
// seed. With neither a reply nor pushes the result is empty and there is nothing to send.
std::string SeedRules::Rule::answer(const AppFrame& frame, const std::optional<std::string>& reply) const {
    std::string bytes = reply ? AppFrame::encode(frame.command, frame.rid, *reply) : std::string();
    for (const Push& push : pushes)
        bytes += AppFrame::encode(push.command, push.rid, push.body);
    return bytes;
}

std::shared_ptr<const SeedRules::Rule> SeedRules::ruleFor(const AppFrame& frame) const {
    // Parsed at most once, and only when a rule of the right command has a pattern to check. A
    // body that is not JSON stays null and fails the patterns, but a rule without one can still
    // take the frame.
    Id body;
    bool parsed = false;
    for (const auto& rule : mRules) {
        if (rule->command != frame.command) continue;
        // Such a rule hides the later ones of its command, so in the seed the narrower rules go
        // first.
        if (!rule->match) return rule;
        if (!parsed) {
            body = PlatformJson::JSONObjectWithData(frame.body);
            parsed = true;
        }
        if (contains(body, rule->match)) return rule;
    }
    return nullptr;
}

std::shared_ptr<const SeedRules> SeedRules::read(const std::string& path,
                                                 const std::map<std::string, std::string>& substitutions,
                                                 std::string* error) {
    auto data = FileUtil::readFile(path);
    if (!data) {
        if (error) *error = path + ": cannot be read";
        return nullptr;
    }
    return parse(*data, substitutions, error, path);
}

std::shared_ptr<const SeedRules> SeedRules::parse(const std::string& seed,
                                                  const std::map<std::string, std::string>& substitutions,
                                                  std::string* error, const std::string& name) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<const SeedRules> {
        if (error) *error = name + ": " + why;
        return nullptr;
    };
    std::string text;
    std::string why;
    // Done before parsing, because a bare placeholder is not valid JSON.
    if (!fillPlaceholders(seed, substitutions, text, why)) return fail(why);
    std::shared_ptr<Error> jsonError;
    auto root = std::dynamic_pointer_cast<Dictionary>(PlatformJson::JSONObjectWithData(text, 0, &jsonError));
    if (!root) return fail(jsonError ? "not a JSON object: " + jsonError->localizedDescription() : "not a JSON object");
    auto list = root->arrayForKey("rules");
    if (!list) return fail("no \"rules\" array");
    auto rules = std::make_shared<SeedRules>();
    // The rules are returned whole or not at all: one bad entry discards those converted before
    // it.
    for (std::size_t i = 0; i < list->count(); ++i) {
        const std::string where = "rule " + std::to_string(i) + ": ";
        auto entry = std::dynamic_pointer_cast<Dictionary>(list->objectAtIndex(i));
        if (!entry) return fail(where + "not an object");
        auto rule = std::make_shared<Rule>();
        if (!readUint32(entry->objectForKey("command"), rule->command)) return fail(where + "no command number");
        if (auto match = entry->objectForKey("match")) {
            if (!std::dynamic_pointer_cast<Dictionary>(match)) return fail(where + "\"match\" is not an object");
            rule->match = match;
        }
        if (auto reply = entry->objectForKey("reply")) rule->reply = compact(reply);
        if (auto pushes = entry->objectForKey("pushes")) {
            auto array = std::dynamic_pointer_cast<Array>(pushes);
            if (!array) return fail(where + "\"pushes\" is not an array");
            for (std::size_t j = 0; j < array->count(); ++j) {
                auto item = std::dynamic_pointer_cast<Dictionary>(array->objectAtIndex(j));
                Push push;
                if (!item || !readUint32(item->objectForKey("command"), push.command))
                    return fail(where + "push " + std::to_string(j) + " has no command number");
                // An absent rid stays 0; one that is there must be a whole number within 32 bits.
                if (auto rid = item->objectForKey("rid"); rid && !readUint32(rid, push.rid))
                    return fail(where + "push " + std::to_string(j) + " has a bad rid");
                if (auto body = item->objectForKey("body")) push.body = compact(body).value_or("");
                rule->pushes.push_back(std::move(push));
            }
        }
        // Kept in the seed's order, which decides between rules that take the same frame.
        rules->mRules.push_back(std::move(rule));
    }
    return rules;
}

} // namespace pf
