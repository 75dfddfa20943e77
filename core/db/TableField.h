#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class Object;
using Id = std::shared_ptr<Object>;
} // namespace pf

// Column kinds of a TableField.
enum : int32_t {
    kFieldTypeText = 0,
    kFieldTypeInteger = 1,
    kFieldTypeReal = 2,
};

// One column of a table: its kind, its name (used verbatim in every statement), its default value and key flags.
// Fixed when made.
class TableField {
public:
    TableField(int32_t type, std::string name, pf::Id defaultVal, bool isPrimaryKey, bool isUniqueKey);
    ~TableField();
    TableField(const TableField&);
    TableField& operator=(const TableField&);

    int32_t type() const { return mType; }
    const std::string& name() const { return mName; }
    const pf::Id& defaultVal() const { return mDefaultVal; }
    bool isPrimaryKey() const { return mIsPrimaryKey; }
    bool isUniqueKey() const { return mIsUniqueKey; }

private:
    int32_t mType;
    std::string mName;
    pf::Id mDefaultVal;
    bool mIsPrimaryKey;
    bool mIsUniqueKey;
};
