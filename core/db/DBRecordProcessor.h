#pragma once

#include <memory>

struct sqlite3_stmt;

namespace pf {
class Object;
using Id = std::shared_ptr<Object>;
} // namespace pf

// Turns the current row of a statement into a record. A null answer skips the row; an exception object raised
// here ends the query with the rows gathered so far.
class DBRecordProcessor {
public:
    virtual ~DBRecordProcessor() = default;
    virtual pf::Id processRecord(sqlite3_stmt* stmt) = 0;
};
