#pragma once

#include <memory>

namespace pf {
class Object;
}

// A search (users, timed push messages): the JSON value of its criteria, a dictionary for the push lists.
class NimbraQuery {
public:
    virtual ~NimbraQuery() = default;
    virtual std::shared_ptr<pf::Object> getQuery() const = 0;
};
