/*
 * Writes a value tree as JSON text by recursion: appendValue picks a writer by the value's type,
 * and the container writers call it back for their members, all appending to one string. The
 * top-level calls start with a clear error trace, and stringWithFragment also resets the owner's
 * nesting counter, which is both the depth guard and the indent width. A failing step adds an
 * error and returns false; its callers pass that up, and the half-built string is dropped.
 */
#include "codecs/trace/SRJsonEmitter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "codecs/trace/SRJsonBase.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"

namespace {

// U+0000 to U+001F, the quotation mark and the backslash.
bool needsEscape(unsigned char b) {
    return b < 0x20 || b == '"' || b == '\\';
}

// SRJsonProxy does not derive from pf::Object, so this is a cast across to another base of the
// same object. A null value gives null.
const SRJsonProxy* proxyOf(const pf::Id& value) {
    return dynamic_cast<const SRJsonProxy*>(value.get());
}

} // namespace

std::shared_ptr<pf::String> SRJsonEmitter::stringWithFragment(const pf::Id& value) {
    mOwner.clearErrorTrace();
    // A write that failed inside a container returned without leaveContainer, so the counter may
    // still be raised from the previous call.
    mOwner.setDepth(0);
    std::string text;
    text.reserve(128);
    if (!appendValue(value, text)) {
        return nullptr;
    }
    return pf::String::create(std::move(text));
}

// Unwraps proxies until a container turns up, so a proxy standing for a string or a number fails
// with error 4 here, although stringWithFragment would write it.
std::shared_ptr<pf::String> SRJsonEmitter::stringWithObject(const pf::Id& value) {
    if (pf::is<pf::Dictionary>(value) || pf::is<pf::Array>(value)) {
        return stringWithFragment(value);
    }
    if (const SRJsonProxy* proxy = proxyOf(value)) {
        return stringWithObject(proxy->proxyForJson());
    }
    mOwner.clearErrorTrace();
    mOwner.addErrorWithCode(4, "Not valid type for JSON");
    return nullptr;
}

// The proxy test comes last, so an object that is both a dictionary and a proxy is written as a
// dictionary. A null pointer fails all the casts and ends in failUnsupported as "(null)"; only the
// pf::Null object is written as null.
bool SRJsonEmitter::appendValue(const pf::Id& value, std::string& into) {
    const pf::Object* object = value.get();
    if (auto* dictionary = dynamic_cast<const pf::Dictionary*>(object)) {
        return appendDictionary(*dictionary, into);
    }
    if (auto* array = dynamic_cast<const pf::Array*>(object)) {
        return appendArray(*array, into);
    }
    if (auto* string = dynamic_cast<const pf::String*>(object)) {
        return appendString(string->utf8(), into);
    }
    if (auto* number = dynamic_cast<const pf::Number*>(object)) {
        appendNumber(*number, into);
        return true;
    }
    if (dynamic_cast<const pf::Null*>(object) != nullptr) {
        into += "null";
        return true;
    }
    if (auto* proxy = dynamic_cast<const SRJsonProxy*>(object)) {
        return appendValue(proxy->proxyForJson(), into);
    }
    return failUnsupported(object);
}

void SRJsonEmitter::appendNumber(const pf::Number& number, std::string& into) {
    // The one-byte Boolean type is the signed char type.
    if (number.objCType() == 'c') {
        into += number.boolValue() ? "true" : "false";
    } else {
        into += number.description();
    }
}

[[gnu::noinline]] bool SRJsonEmitter::failUnsupported(const pf::Object* value) {
    mOwner.addErrorWithCode(
        1, pf::stringWithFormat("JSON serialisation not supported for %s", value ? value->className() : "(null)"));
    return false;
}

// Adds context to an error already in the trace: an unsupported object under key "a" gives first
// the "not supported" error, then this one naming a.
[[gnu::noinline]] bool SRJsonEmitter::failForKey(const pf::Id& key) {
    mOwner.addErrorWithCode(1, pf::stringWithFormat("Unsupported value for key %@ in object", key));
    return false;
}

void SRJsonEmitter::appendIndent(std::string& into) const {
    into += '\n';
    // At depth 2 this is a line feed and four spaces; at depth 0 only the line feed.
    into.append(2 * static_cast<std::size_t>(mOwner.depth()), ' ');
}

std::string SRJsonEmitter::indent() const {
    std::string text;
    appendIndent(text);
    return text;
}

bool SRJsonEmitter::appendArray(const pf::Array& array, std::string& into) {
    if (!mOwner.enterContainer()) {
        return false;
    }
    // Read once per container, so changing the setting during a write cannot give the opening and
    // the closing of this container different layouts.
    bool pretty = humanReadable();
    into += '[';
    std::size_t count = array.count();
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            into += ',';
        }
        if (pretty) {
            appendIndent(into);
        }
        if (!appendValue(array.objectAtIndex(i), into)) {
            return false;
        }
    }
    // Must precede the closing indent: the bracket then lines up with the line that opened the
    // container. An indented [1] at top level puts 1 after two spaces and the bracket at column
    // zero. An empty container stays on one line as [].
    mOwner.leaveContainer();
    if (pretty && count > 0) {
        appendIndent(into);
    }
    into += ']';
    return true;
}

bool SRJsonEmitter::appendDictionary(const pf::Dictionary& dictionary, std::string& into) {
    if (!mOwner.enterContainer()) {
        return false;
    }
    bool pretty = humanReadable();
    into += '{';
    std::vector<pf::Id> keys = sortKeys() ? dictionary.keysSortedUtf16() : dictionary.allKeys();
    bool first = true;
    for (const pf::Id& key : keys) {
        if (!first) {
            into += ',';
        }
        first = false;
        if (pretty) {
            appendIndent(into);
        }
        auto* keyString = dynamic_cast<const pf::String*>(key.get());
        // Keys are tested one at a time as they are written, so members before the bad key are
        // already in the buffer when the write fails.
        if (keyString == nullptr) {
            mOwner.addErrorWithCode(1, "JSON object key must be string");
            return false;
        }
        appendString(keyString->utf8(), into);
        into += pretty ? " : " : ":";
        if (!appendValue(dictionary.objectForKey(key), into)) {
            return failForKey(key);
        }
    }
    mOwner.leaveContainer();
    if (pretty && !keys.empty()) {
        appendIndent(into);
    }
    into += '}';
    return true;
}

bool SRJsonEmitter::appendString(const std::string& text, std::string& into) {
    into += '"';
    // Text without special characters, the usual case, is appended in one piece.
    if (std::none_of(text.begin(), text.end(), [](char b) { return needsEscape(static_cast<unsigned char>(b)); })) {
        into += text;
    } else {
        // Only ASCII units are ever escaped, so walking the UTF-8 bytes escapes exactly what walking the UTF-16
        // units would, and leaves every other character as it is.
        for (char b : text) {
            switch (b) {
            case '"':
                into += "\\\"";
                break;
            case '\\':
                into += "\\\\";
                break;
            case '\b':
                into += "\\b";
                break;
            case '\t':
                into += "\\t";
                break;
            case '\n':
                into += "\\n";
                break;
            case '\f':
                into += "\\f";
                break;
            case '\r':
                into += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(b) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(b));
                    into += escaped;
                } else {
                    into += b;
                }
                break;
            }
        }
    }
    into += '"';
    return true;
}
