#pragma once

#include <sqlite3.h>

#include <string>

namespace bench {

// A statement trace callback (sqlite3_trace_v2, SQLITE_TRACE_STMT) that appends each statement, its parameters
// bound in, to the std::string given as context, one a line, so the sqlite3 shell can run the same script.
inline int appendStatementToScript(unsigned /*type*/, void* context, void* stmt, void* /*sql*/) {
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    if (expanded != nullptr) {
        auto& script = *static_cast<std::string*>(context);
        script += expanded;
        // Statements without their own terminator get one.
        std::size_t end = script.find_last_not_of(" \n");
        if (end != std::string::npos && script[end] != ';') script += ';';
        script += '\n';
        sqlite3_free(expanded);
    }
    return 0;
}

} // namespace bench
