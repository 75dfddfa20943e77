#pragma once

#include "core/db/DBAccessor.h"
#include "core/db/DBRecordProcessor.h"
#include "core/db/TableField.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One table described by its ordered columns; assembles every statement text from that list. Subclasses give
// the table name, the statement runner, the columns, the row binding and the row decoding.
//
// Statement results are not reported: inserts, updates, deletes and CREATE ignore what the runner answers,
// and queries append the rows they got.
class BaseTable : public DBRecordProcessor {
public:
    ~BaseTable() override;
    BaseTable(const BaseTable&) = delete;
    BaseTable& operator=(const BaseTable&) = delete;

    // Makes a table and fills its columns (initFields).
    template <class T, class... Args> static std::shared_ptr<T> create(Args&&... args) {
        auto table = std::make_shared<T>(std::forward<Args>(args)...);
        table->init();
        return table;
    }

    // The statement runner to use; none in the base.
    virtual std::shared_ptr<DBAccessor> dbAccessor();
    // Appends every row of the table, decoded by processRecord().
    void loadAll(DBRowList& list);
    // Adds the columns; nothing in the base.
    virtual void initFields();
    // Empty in the base.
    virtual std::string tableName();
    // The values bound for a record: one per column but the first, in column order. None in the base.
    virtual DBParamList bindRecord(const pf::Id& record);

    // SELECT of all columns with the condition text; rows decoded by processRecord() appended to the list.
    void loadWithCondition(DBRowList& list, const std::string& condition);
    // The same with the condition's "?" bound to the parameters, for values that come from outside.
    void loadWithCondition(DBRowList& list, const std::string& condition, const DBParamList& conditionParam);
    bool recordExistWithCondition(const std::string& condition);
    void removeRecordWithCondition(const std::string& condition);
    void removeRecordWithCondition(const std::string& condition, const DBParamList& conditionParam);
    // UPDATE of every column but the first from the record's values, with the condition text.
    void updateRecord(const pf::Id& record, const std::string& condition);
    void updateRecord(const pf::Id& record, const std::string& condition, const DBParamList& conditionParam);
    // INSERT of every column that is not a primary key.
    void insertRecord(const pf::Id& record);
    // The same, answering the runner's result: the row id, or -1 when the insert failed or no runner exists.
    int32_t insertRecordWithResult(const pf::Id& record);
    // updateRecord with bound condition values, answering the runner's result: 1, or -1 on failure or without
    // a runner.
    int32_t updateRecordWithResult(const pf::Id& record, const std::string& condition,
                                   const DBParamList& conditionParam);

    void addField(int32_t type, const std::string& name);
    void addField(int32_t type, const std::string& name, pf::Id defaultVal, bool isPrimaryKey, bool isUniqueKey);

    // CREATE TABLE under the given name, then createIndex().
    void createTable(const std::string& name);
    // Brings the table up from an older schema version; nothing in the base.
    virtual void upgradeTable(int32_t version);
    // Adds to the stored table under the name every column of the list it lacks (empty in the rows it holds), so
    // a file written before a column was added keeps its rows and takes the new column's values from now on.
    // Nothing when the table's columns cannot be read.
    void addMissingColumns(const std::string& name);
    void clearTable();
    // Decodes the current row of a statement; none in the base.
    pf::Id processRecord(sqlite3_stmt* stmt) override;
    // Called after every CREATE TABLE; nothing in the base.
    virtual void createIndex();

    const std::vector<TableField>& fields() const { return mFields; }

protected:
    BaseTable();
    // Fills the columns; create() calls it once the object exists.
    void init();

private:
    std::string createSql(const std::string& name) const;
    std::string insertSql();
    std::string updateSql(const std::string& condition);
    std::string selectSql(const std::string& condition);
    std::string selectAllSql();

    std::vector<TableField> mFields;
};
