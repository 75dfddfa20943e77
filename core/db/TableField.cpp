/*
 * Holds the out-of-line members of a column description; copies share one default value object,
 * since only its shared pointer is copied.
 */
#include "core/db/TableField.h"

#include <utility>

TableField::TableField(int32_t type, std::string name, pf::Id defaultVal, bool isPrimaryKey, bool isUniqueKey)
    : mType(type), mName(std::move(name)), mDefaultVal(std::move(defaultVal)), mIsPrimaryKey(isPrimaryKey),
      mIsUniqueKey(isUniqueKey) {}

TableField::~TableField() = default;
TableField::TableField(const TableField&) = default;
TableField& TableField::operator=(const TableField&) = default;
