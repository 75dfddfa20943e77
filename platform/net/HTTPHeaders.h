#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pf {

// An ordered list of HTTP header fields. Names compare without regard to case; setting a name that is
// present replaces its value in place, so the first-set order is kept.
class HTTPHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<Field> fields);

    // The value of the field, or nullptr.
    const std::string* find(std::string_view name) const;
    std::string get(std::string_view name) const;
    bool has(std::string_view name) const { return find(name) != nullptr; }
    void set(std::string_view name, std::string_view value);
    // Adds a field even when the name is present (repeated lines such as Set-Cookie).
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    void clear() { mFields.clear(); }

    size_t size() const { return mFields.size(); }
    bool empty() const { return mFields.empty(); }
    const std::vector<Field>& fields() const { return mFields; }
    std::vector<Field>::const_iterator begin() const { return mFields.begin(); }
    std::vector<Field>::const_iterator end() const { return mFields.end(); }

    bool operator==(const HTTPHeaders& other) const { return mFields == other.mFields; }

    static bool equalNames(std::string_view a, std::string_view b);

private:
    std::vector<Field> mFields;
};

} // namespace pf
