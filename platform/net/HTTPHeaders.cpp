/*
 * Keeps header fields in a vector in the order they were added and looks them up by a linear scan,
 * comparing names through equalNames, which folds case one byte at a time. Because add may store
 * the same name more than once, find and get see the first such line, while remove drops them all.
 */
#include "platform/net/HTTPHeaders.h"

#include <algorithm>
#include <cctype>

namespace pf {

HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) {
    for (auto& f : fields)
        set(f.first, f.second);
}

bool HTTPHeaders::equalNames(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

const std::string* HTTPHeaders::find(std::string_view name) const {
    for (auto& f : mFields) {
        if (equalNames(f.first, name)) return &f.second;
    }
    return nullptr;
}

std::string HTTPHeaders::get(std::string_view name) const {
    auto v = find(name);
    // A missing field and an empty one both give ""; find or has tells them apart.
    return v ? *v : std::string();
}

void HTTPHeaders::set(std::string_view name, std::string_view value) {
    for (auto& f : mFields) {
        if (equalNames(f.first, name)) {
            f.second = std::string(value);
            // Stopping at the first match leaves later lines of that name, stored by add, as they
            // were.
            return;
        }
    }
    mFields.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::add(std::string_view name, std::string_view value) {
    mFields.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name) {
    mFields.erase(
        std::remove_if(mFields.begin(), mFields.end(), [&](const Field& f) { return equalNames(f.first, name); }),
        mFields.end());
}

} // namespace pf
