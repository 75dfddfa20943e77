/*
 * Parses one form of an application id, finds the number of the other form in the table and stores
 * both as text in a single record. InitWithAppId must succeed before the two getters return
 * anything but empty text. One mutex guards both the record and the table.
 */
#include "sdk/qq/DidovadOvovUdo_IOS/Common/CZXAppidConvert.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Record {
    // Ten characters and the terminator need 11 bytes, so both forms fit.
    char connectionAppId[12];
    char mqqAppId[12];
};

std::mutex recordMutex;
Record record{};
std::vector<CZXAppidConvert::Row> appIdTable;

// The `to` member of the first row whose `from` member is the number, searching up to the first row whose `from`
// member is 0; the number itself when there is none.
std::uint32_t lookUp(std::uint32_t number, std::uint32_t CZXAppidConvert::Row::*from,
                     std::uint32_t CZXAppidConvert::Row::*to) {
    // Reads the table without locking: the caller must already hold recordMutex, which is not
    // recursive.
    for (const auto& row : appIdTable) {
        if (row.*from == 0) break;
        if (row.*from == number) return row.*to;
    }
    return number;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

int CZXAppidConvert::IsConnectionAppId(const char* text) {
    if (!text) return 0;
    size_t length = std::strlen(text);
    if (length > 10) return 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9') return 0;
    return 1;
}

int CZXAppidConvert::IsMQQAppId(const char* text) {
    if (!text || std::strlen(text) != 10 || text[0] != 'Q' || text[1] != 'Q') return 0;
    for (int i = 2; i < 10; ++i)
        if (!isHex(text[i])) return 0;
    return 1;
}

int CZXAppidConvert::InitWithAppId(const char* text) {
    std::lock_guard lock(recordMutex);
    // Cleared before any check, so a refused text leaves no earlier ids behind.
    record = Record{};
    std::uint32_t connect = 0;
    std::uint32_t qq = 0;
    if (IsConnectionAppId(text)) {
        unsigned long long value = 0;
        for (const char* c = text; *c; ++c)
            value = value * 10 + static_cast<unsigned>(*c - '0');
        if (value > 0xffffffffULL) return 0; // ten digits can exceed 32 bits: refuse rather than wrap
        connect = static_cast<std::uint32_t>(value);
        // With a row {5, 7}, the text "7" matches the second member and gives QQ number 5, hence
        // "QQ00000005". Without a row, "100" keeps its number and gives "QQ00000064".
        qq = lookUp(connect, &Row::second, &Row::first);
    } else if (IsMQQAppId(text)) {
        // The check above guarantees eight hexadecimal digits, so the conversion cannot throw and
        // the value fits 32 bits.
        qq = static_cast<std::uint32_t>(std::stoul(std::string(text + 2), nullptr, 16));
        connect = lookUp(qq, &Row::first, &Row::second);
    } else {
        return 0;
    }
    // Both texts are written anew from the numbers, which normalizes them: "007" becomes "7", and
    // "QQ0000abcd" becomes "QQ0000ABCD".
    std::snprintf(record.connectionAppId, sizeof record.connectionAppId, "%u", connect);
    std::snprintf(record.mqqAppId, sizeof record.mqqAppId, "QQ%08X", qq);
    return 1;
}

std::string CZXAppidConvert::ConnectionAppId() {
    std::lock_guard lock(recordMutex);
    return record.connectionAppId;
}

std::string CZXAppidConvert::MQQAppId() {
    std::lock_guard lock(recordMutex);
    return record.mqqAppId;
}

std::vector<CZXAppidConvert::Row> CZXAppidConvert::GetAppIdTable() {
    std::lock_guard lock(recordMutex);
    return appIdTable;
}

// Affects later conversions only; a record already filled keeps its ids.
void CZXAppidConvert::SetAppIdTable(std::vector<Row> rows) {
    std::lock_guard lock(recordMutex);
    appIdTable = std::move(rows);
}
