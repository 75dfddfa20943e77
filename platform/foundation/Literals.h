/*
 * Declares the helpers that turn C++ literals into foundation objects, and brings in the headers
 * of the classes they return. Since the results convert to Id, calls nest: dict({{"a",
 * arr({num(1), null()})}}) builds a dictionary holding an array.
 */
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

// Short forms for building objects in code and tests: str("x"), num(5), num(2.5), boolean(true),
// arr({...}), dict({{"k", v}, ...}).
namespace pf {

std::shared_ptr<String> str(std::string text);
// The separate overloads keep calls unambiguous: num(5) takes int, num(5u) unsigned and num(2.5f)
// float.
std::shared_ptr<Number> num(int value);
std::shared_ptr<Number> num(long value);
std::shared_ptr<Number> num(long long value);
std::shared_ptr<Number> num(unsigned value);
std::shared_ptr<Number> num(unsigned long value);
std::shared_ptr<Number> num(unsigned long long value);
std::shared_ptr<Number> num(float value);
std::shared_ptr<Number> num(double value);
// Without this deleted overload num(true) would promote to int and yield the number 1.
std::shared_ptr<Number> num(bool value) = delete; // use boolean()
std::shared_ptr<Number> boolean(bool value);
Id null();
std::shared_ptr<Array> arr(std::initializer_list<Id> objects = {});
std::shared_ptr<MutableArray> mutableArr(std::initializer_list<Id> objects = {});
std::shared_ptr<Dictionary> dict(std::initializer_list<std::pair<std::string_view, Id>> entries = {});
std::shared_ptr<MutableDictionary> mutableDict(std::initializer_list<std::pair<std::string_view, Id>> entries = {});

} // namespace pf
