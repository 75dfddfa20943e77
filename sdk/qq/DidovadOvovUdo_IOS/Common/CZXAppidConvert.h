#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Converts an application's connect id (decimal digits) and its QQ app id ("QQ" and eight hexadecimal digits)
// into each other. As a rule both are the same number; a table lists the applications whose numbers differ.
// One conversion record exists per process.
class CZXAppidConvert {
public:
    // A row of the table: the QQ app's number, then the connect number.
    using Row = std::pair<std::uint32_t, std::uint32_t>;

    // 1 for a present text of at most 10 decimal digits (the empty text included), else 0.
    static int IsConnectionAppId(const char* text);
    // 1 for "QQ" followed by exactly 8 hexadecimal digits of either case, else 0.
    static int IsMQQAppId(const char* text);
    // Fills the record from either form; 1 on success, 0 (the record cleared) otherwise. A connect id above
    // 4294967295 is refused.
    static int InitWithAppId(const char* text);

    // The ids of the record; empty while it holds no conversion.
    static std::string ConnectionAppId();
    static std::string MQQAppId();

    // The table of applications whose numbers differ. It ships empty; the rows are data installed at start-up
    // (and by tests).
    static std::vector<Row> GetAppIdTable();
    static void SetAppIdTable(std::vector<Row> rows);
};
