/*
 * Composes SQL text from an ordered column list and passes it, with the values to bind, to a
 * statement runner. A subclass fills the list in initFields() and overrides the hooks for table
 * name, runner, binding and row decoding. Column order ties these together: the placeholders of
 * INSERT and UPDATE follow it, so bindRecord() must give its values in that order. Each operation
 * asks dbAccessor() anew and skips its statement when there is no runner.
 */
#include "core/db/BaseTable.h"

#include "core/db/DBAccessor.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// An unknown type gives an empty word; SQLite accepts a column declared without a type.
const char* typeWord(int32_t type) {
    switch (type) {
    case kFieldTypeText:
        return "TEXT";
    case kFieldTypeInteger:
        return "INTEGER";
    case kFieldTypeReal:
        return "REAL";
    default:
        return "";
    }
}

// Chooses the literal by column type: an integer column with default 5 gives DEFAULT 5, a text
// column with default abc gives DEFAULT 'abc'. Without a default the clause is 0, 0.0 or the empty
// text.
std::string defaultClause(const TableField& field) {
    if (!field.defaultVal()) {
        switch (field.type()) {
        case kFieldTypeInteger:
            return "DEFAULT 0";
        case kFieldTypeReal:
            return "DEFAULT 0.0";
        default:
            return "DEFAULT ''";
        }
    }
    const std::string value = field.defaultVal()->description();
    if (field.type() == kFieldTypeInteger || field.type() == kFieldTypeReal) {
        return "DEFAULT " + value;
    }
    return "DEFAULT '" + value + "'";
}

// Drops the last `count` characters when there are that many.
void dropLast(std::string& text, size_t count) {
    // The size test keeps the unsigned subtraction from wrapping: 1 - 2 would be a huge length.
    // Shorter text becomes empty, as happens when no column was added.
    text.resize(text.size() >= count ? text.size() - count : 0);
}

// The first list is taken by value, so it can be extended without changing the caller's. Record
// values go first because the SET placeholders stand before those of the condition.
DBParamList concatenated(DBParamList first, const DBParamList& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

BaseTable::BaseTable() {
    mFields.reserve(32);
}

BaseTable::~BaseTable() = default;

// Kept out of the constructor, where the virtual call would reach the empty base version instead
// of the subclass's initFields().
void BaseTable::init() {
    initFields();
}

std::shared_ptr<DBAccessor> BaseTable::dbAccessor() {
    return nullptr;
}

void BaseTable::initFields() {}

std::string BaseTable::tableName() {
    return std::string();
}

DBParamList BaseTable::bindRecord(const pf::Id& /*record*/) {
    return {};
}

pf::Id BaseTable::processRecord(sqlite3_stmt* /*stmt*/) {
    return nullptr;
}

void BaseTable::upgradeTable(int32_t /*version*/) {}

void BaseTable::createIndex() {}

void BaseTable::addField(int32_t type, const std::string& name) {
    addField(type, name, nullptr, false, false);
}

void BaseTable::addField(int32_t type, const std::string& name, pf::Id defaultVal, bool isPrimaryKey,
                         bool isUniqueKey) {
    mFields.emplace_back(type, name, std::move(defaultVal), isPrimaryKey, isUniqueKey);
}

// Absent key words only leave extra blanks, which SQL ignores. The comma written after the last
// column is cut off before the bracket closes.
std::string BaseTable::createSql(const std::string& name) const {
    std::string sql = "CREATE TABLE " + name + " (";
    for (const TableField& field : mFields) {
        sql += field.name();
        sql += " ";
        sql += typeWord(field.type());
        sql += " ";
        sql += field.isPrimaryKey() ? "PRIMARY KEY" : "";
        sql += " ";
        sql += field.isUniqueKey() ? "UNIQUE" : "";
        sql += " ";
        sql += defaultClause(field);
        sql += ",";
    }
    dropLast(sql, 1);
    sql += ");";
    return sql;
}

// Leaves out primary key columns, so SQLite assigns an integer key itself. Columns id (the key),
// name and age of table t give INSERT INTO t(name, age) VALUES(?, ?);
std::string BaseTable::insertSql() {
    std::string sql = "INSERT INTO " + tableName() + "(";
    std::string marks;
    for (const TableField& field : mFields) {
        if (!field.isPrimaryKey()) {
            sql += field.name() + ", ";
            marks += "?, ";
        }
    }
    dropLast(sql, 2);
    dropLast(marks, 2);
    return sql + ") VALUES(" + marks + ");";
}

// Starts at index 1, so the first column is never rewritten. Columns id, name and age give SET
// name = ?, age = ? before the condition. The same bindRecord() list fits both this and
// insertSql() only when the primary key is the first column and the only one.
std::string BaseTable::updateSql(const std::string& condition) {
    std::string sql = "UPDATE " + tableName() + " SET";
    for (size_t index = 1; index < mFields.size(); ++index) {
        sql += " " + mFields[index].name() + " = ?,";
    }
    dropLast(sql, 1);
    return sql + " " + condition;
}

// The condition is appended as it stands, so it brings its own key word, such as WHERE or ORDER
// BY.
std::string BaseTable::selectSql(const std::string& condition) {
    std::string sql = "SELECT ";
    for (const TableField& field : mFields) {
        sql += field.name() + ", ";
    }
    dropLast(sql, 2);
    return sql + " FROM " + tableName() + " " + condition + ";";
}

std::string BaseTable::selectAllSql() {
    std::string sql = "SELECT ";
    for (const TableField& field : mFields) {
        sql += " " + field.name() + ", ";
    }
    dropLast(sql, 2);
    return sql + " FROM " + tableName() + ";";
}

void BaseTable::createTable(const std::string& name) {
    if (auto accessor = dbAccessor()) {
        accessor->executeSQL(createSql(name));
    }
    // Runs whatever became of the CREATE, whose result is dropped.
    createIndex();
}

void BaseTable::addMissingColumns(const std::string& name) {
    auto accessor = dbAccessor();
    if (!accessor) {
        return;
    }
    // Column names compare without regard to case, as SQLite compares them.
    auto lower = [](std::string text) {
        // The unsigned char parameter matters: std::tolower is undefined for negative values,
        // which plain char can hold.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    std::vector<std::string> present;
    for (const pf::Id& row :
         accessor->selectBound("SELECT name FROM pragma_table_info(?);", {pf::String::create(name)}, nullptr)) {
        if (auto column = pf::as<pf::Dictionary>(row)) {
            present.push_back(lower(column->textForKey("name")));
        }
    }
    // A table that does not exist also reports no columns, and there is nothing to alter then.
    if (present.empty()) {
        return;
    }
    for (const TableField& field : mFields) {
        // With ID and Name stored and id, name and age in the list, only age is added.
        if (std::find(present.begin(), present.end(), lower(field.name())) == present.end()) {
            accessor->executeSQL("ALTER TABLE " + name + " ADD COLUMN " + field.name() + " " +
                                 typeWord(field.type()) + ";");
        }
    }
}

void BaseTable::insertRecord(const pf::Id& record) {
    if (auto accessor = dbAccessor()) {
        accessor->insert(insertSql(), bindRecord(record));
    }
}

int32_t BaseTable::insertRecordWithResult(const pf::Id& record) {
    auto accessor = dbAccessor();
    return accessor ? accessor->insert(insertSql(), bindRecord(record)) : -1;
}

int32_t BaseTable::updateRecordWithResult(const pf::Id& record, const std::string& condition,
                                          const DBParamList& conditionParam) {
    auto accessor = dbAccessor();
    // With two SET columns and one condition value the joined list holds three values, for
    // placeholders 1, 2 and 3.
    return accessor ? accessor->update(updateSql(condition), concatenated(bindRecord(record), conditionParam)) : -1;
}

void BaseTable::updateRecord(const pf::Id& record, const std::string& condition) {
    if (auto accessor = dbAccessor()) {
        accessor->update(updateSql(condition), bindRecord(record));
    }
}

void BaseTable::updateRecord(const pf::Id& record, const std::string& condition, const DBParamList& conditionParam) {
    if (auto accessor = dbAccessor()) {
        accessor->update(updateSql(condition), concatenated(bindRecord(record), conditionParam));
    }
}

void BaseTable::loadWithCondition(DBRowList& list, const std::string& condition) {
    if (auto accessor = dbAccessor()) {
        // Nothing is bound on this path, so the condition must be complete in itself. Passing this
        // sends the rows through the subclass's processRecord().
        DBRowList rows = accessor->select(selectSql(condition), {}, this);
        list.insert(list.end(), rows.begin(), rows.end());
    }
}

void BaseTable::loadWithCondition(DBRowList& list, const std::string& condition, const DBParamList& conditionParam) {
    if (auto accessor = dbAccessor()) {
        DBRowList rows = accessor->selectBound(selectSql(condition), conditionParam, this);
        list.insert(list.end(), rows.begin(), rows.end());
    }
}

void BaseTable::loadAll(DBRowList& list) {
    if (auto accessor = dbAccessor()) {
        DBRowList rows = accessor->select(selectAllSql(), {}, this);
        list.insert(list.end(), rows.begin(), rows.end());
    }
}

bool BaseTable::recordExistWithCondition(const std::string& condition) {
    auto accessor = dbAccessor();
    // The query yields the constant 1 for a matching row; no match or a failed query reads as 0,
    // hence false.
    return accessor && accessor->getIntValue("SELECT 1 FROM " + tableName() + " " + condition, {}) > 0;
}

void BaseTable::removeRecordWithCondition(const std::string& condition) {
    if (auto accessor = dbAccessor()) {
        accessor->executeSQL("DELETE FROM " + tableName() + " " + condition);
    }
}

void BaseTable::removeRecordWithCondition(const std::string& condition, const DBParamList& conditionParam) {
    if (auto accessor = dbAccessor()) {
        // Goes through update() because executeSQL() takes no values to bind.
        accessor->update("DELETE FROM " + tableName() + " " + condition, conditionParam);
    }
}

void BaseTable::clearTable() {
    if (auto accessor = dbAccessor()) {
        // Removes the rows but keeps the table, its columns and its indexes.
        accessor->executeSQL("DELETE from " + tableName());
    }
}
