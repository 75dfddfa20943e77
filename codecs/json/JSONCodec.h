/*
 * Lets strings, data objects, arrays and dictionaries be parsed from or written as JSON through
 * free functions, each a single forward to JCEntryPointsT<JCUnprefixedCopy>. The functions hold no
 * state; overloads of one name differ in which arguments they fill in with constants: options 0, a
 * null error out, or a null formatter, delegate and selector. The copy type ties the aliases and
 * the calls together, so a parse and the container types a caller names have to use the same copy.
 * Subjects come in by const reference, so a caller must have an object before it can call.
 */
#pragma once

// The JSON codec, unprefixed copy: errors in "JCErrorDomain" with "JCAtIndexKey" and "JCLineNumberKey".
// Used by the cloud uploader and the SDKs through the entry points below.

#include "codecs/json/JCArray.h"
#include "codecs/json/JCDictionary.h"
#include "codecs/json/JCEntryPoints.h"
#include "codecs/json/JCSerializer.h"
#include "codecs/json/JSONDecoder.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"

using JCArray = JCArrayT<JCUnprefixedCopy>;
using JCDictionary = JCDictionaryT<JCUnprefixedCopy>;
using JCDictionaryEnumerator = JCDictionaryEnumeratorT<JCUnprefixedCopy>;
using JSONDecoder = JSONDecoderT<JCUnprefixedCopy>;
using JCSerializer = JCSerializerT<JCUnprefixedCopy>;

// Parsing: a string or a data object parses itself (options above 15 raise "Invalid parse options.").
namespace JSONCodecDeserializing {
// The shortest form: no options and no error out, so the message and position of a failure are
// lost to the caller.
inline pf::Id objectFromJSONString(const pf::String& string) {
    // The last argument picks the containers: false asks for immutable ones, and the mutable
    // functions below differ from their plain twins in this flag alone.
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONString(string, 0, nullptr, false);
}
inline pf::Id objectFromJSONStringWithParseOptions(const pf::String& string, JCParseOptionFlags options) {
    // The options go on as given, with no test at this level. A value such as 16 ends in an
    // exception, so it doesn't arrive through an error out.
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONString(string, options, nullptr, false);
}
// The error parameter has no default on purpose of overloading: with one, a call with two
// arguments would match this function and the one above equally well and not compile.
inline pf::Id objectFromJSONStringWithParseOptions(const pf::String& string, JCParseOptionFlags options,
                                                   std::shared_ptr<pf::Error>* error) {
    // A null error is accepted here, as the shorter overloads pass one in the same place.
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONString(string, options, error, false);
}
// Mutable applies to the arrays and dictionaries of the result; the text passed in is const and
// isn't parsed in place.
inline pf::Id mutableObjectFromJSONString(const pf::String& string) {
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONString(string, 0, nullptr, true);
}
inline pf::Id mutableObjectFromJSONStringWithParseOptions(const pf::String& string, JCParseOptionFlags options) {
    // Third comes the error out and fourth the mutable flag; the null and the true have to keep
    // that order.
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONString(string, options, nullptr, true);
}
inline pf::Id mutableObjectFromJSONStringWithParseOptions(const pf::String& string, JCParseOptionFlags options,
                                                          std::shared_ptr<pf::Error>* error) {
    // The one string form where the caller sets both the options and the error out and gets
    // mutable containers.
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONString(string, options, error, true);
}
// Takes the JSON as bytes, for callers that hold a received or loaded buffer and would otherwise
// have to make a String first.
inline pf::Id objectFromJSONData(const pf::Data& data) {
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONData(data, 0, nullptr, false);
}
inline pf::Id objectFromJSONDataWithParseOptions(const pf::Data& data, JCParseOptionFlags options) {
    // The data entry point takes options, error and mutable flag in the same order as the string
    // one, so the two families can be changed side by side.
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONData(data, options, nullptr, false);
}
inline pf::Id objectFromJSONDataWithParseOptions(const pf::Data& data, JCParseOptionFlags options,
                                                 std::shared_ptr<pf::Error>* error) {
    // The error out is passed through untouched, so whether and when it is written is settled
    // behind the entry point.
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONData(data, options, error, false);
}
inline pf::Id mutableObjectFromJSONData(const pf::Data& data) {
    // Options 0 with true at the end: the defaults of objectFromJSONData() but with containers the
    // caller can edit.
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONData(data, 0, nullptr, true);
}
inline pf::Id mutableObjectFromJSONDataWithParseOptions(const pf::Data& data, JCParseOptionFlags options) {
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONData(data, options, nullptr, true);
}
inline pf::Id mutableObjectFromJSONDataWithParseOptions(const pf::Data& data, JCParseOptionFlags options,
                                                        std::shared_ptr<pf::Error>* error) {
    // Caller's options and error out together with the mutable flag, the data twin of the longest
    // string form.
    return JCEntryPointsT<JCUnprefixedCopy>::objectFromJSONData(data, options, error, true);
}
} // namespace JSONCodecDeserializing

// Writing: a string, an array or a dictionary writes itself; null on failure.
namespace JSONCodecSerializing {
inline std::shared_ptr<pf::Data> JSONData(const pf::String& string) {
    // The true stands for includeQuotes, so the text abc is written as a complete JSON string with
    // its quotes.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONData(string, 0, true, nullptr);
}
inline std::shared_ptr<pf::Data> JSONDataWithOptions(const pf::String& string, JCSerializeOptionFlags options,
                                                     bool includeQuotes, std::shared_ptr<pf::Error>* error) {
    // Passing false for includeQuotes suits a caller that puts the text between quotes of its own.
    // A string has no elements, so this call takes no formatter or delegate.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONData(string, options, includeQuotes, error);
}
inline std::shared_ptr<pf::Data> JSONData(const pf::Array& array) {
    // After the options come formatter, delegate, selector and error, all null here. With several
    // nulls in a row the compiler won't notice two swapped places.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONData(array, 0, nullptr, nullptr, nullptr, nullptr);
}
inline std::shared_ptr<pf::Data> JSONDataWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                     std::shared_ptr<pf::Error>* error) {
    // Only the error is filled in. Without a formatter or delegate, nothing is on hand to replace
    // an element of an unsupported class.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONData(array, options, nullptr, nullptr, nullptr, error);
}
// serializeUnsupportedClassesUsingDelegate:selector:
inline std::shared_ptr<pf::Data> JSONDataWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                     JCSerializeDelegate* delegate, const char* selector,
                                                     std::shared_ptr<pf::Error>* error) {
    // The delegate and the selector belong together and go on as plain pointers, so both must stay
    // valid for the length of the call. The formatter place stays null.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONData(array, options, nullptr, delegate, selector, error);
}
inline std::shared_ptr<pf::Data> JSONData(const pf::Dictionary& dictionary) {
    // The same argument order as for arrays; the entry point is chosen by the type of the first
    // argument.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONData(dictionary, 0, nullptr, nullptr, nullptr, nullptr);
}
inline std::shared_ptr<pf::Data> JSONDataWithOptions(const pf::Dictionary& dictionary, JCSerializeOptionFlags options,
                                                     std::shared_ptr<pf::Error>* error) {
    return JCEntryPointsT<JCUnprefixedCopy>::JSONData(dictionary, options, nullptr, nullptr, nullptr, error);
}
// serializeUnsupportedClassesUsingDelegate:selector:
inline std::shared_ptr<pf::Data> JSONDataWithOptions(const pf::Dictionary& dictionary, JCSerializeOptionFlags options,
                                                     JCSerializeDelegate* delegate, const char* selector,
                                                     std::shared_ptr<pf::Error>* error) {
    // The delegate form for dictionaries; the null before the delegate is the formatter's place.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONData(dictionary, options, nullptr, delegate, selector, error);
}
// The JSONString functions mirror the JSONData ones argument for argument and differ in the
// result, a String instead of a Data object.
inline std::shared_ptr<pf::String> JSONString(const pf::String& string) {
    return JCEntryPointsT<JCUnprefixedCopy>::JSONString(string, 0, true, nullptr);
}
inline std::shared_ptr<pf::String> JSONStringWithOptions(const pf::String& string, JCSerializeOptionFlags options,
                                                         bool includeQuotes, std::shared_ptr<pf::Error>* error) {
    // As with the data form, the flag stands before the error out, where arrays and dictionaries
    // have their formatter, delegate and selector.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONString(string, options, includeQuotes, error);
}
inline std::shared_ptr<pf::String> JSONString(const pf::Array& array) {
    return JCEntryPointsT<JCUnprefixedCopy>::JSONString(array, 0, nullptr, nullptr, nullptr, nullptr);
}
inline std::shared_ptr<pf::String> JSONStringWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                         std::shared_ptr<pf::Error>* error) {
    // Leaves the three places for handling unsupported classes null and hands on the error out, so
    // a null result can be explained.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONString(array, options, nullptr, nullptr, nullptr, error);
}
// serializeUnsupportedClassesUsingDelegate:selector:
inline std::shared_ptr<pf::String> JSONStringWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                         JCSerializeDelegate* delegate, const char* selector,
                                                         std::shared_ptr<pf::Error>* error) {
    return JCEntryPointsT<JCUnprefixedCopy>::JSONString(array, options, nullptr, delegate, selector, error);
}
inline std::shared_ptr<pf::String> JSONString(const pf::Dictionary& dictionary) {
    // Five constants: no options, no handler for unsupported classes and no error out, so a
    // failure shows only as null.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONString(dictionary, 0, nullptr, nullptr, nullptr, nullptr);
}
inline std::shared_ptr<pf::String> JSONStringWithOptions(const pf::Dictionary& dictionary,
                                                         JCSerializeOptionFlags options,
                                                         std::shared_ptr<pf::Error>* error) {
    return JCEntryPointsT<JCUnprefixedCopy>::JSONString(dictionary, options, nullptr, nullptr, nullptr, error);
}
// serializeUnsupportedClassesUsingDelegate:selector:
inline std::shared_ptr<pf::String> JSONStringWithOptions(const pf::Dictionary& dictionary,
                                                         JCSerializeOptionFlags options, JCSerializeDelegate* delegate,
                                                         const char* selector, std::shared_ptr<pf::Error>* error) {
    // Delegate and selector in the fourth and fifth places, as in the other delegate forms.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONString(dictionary, options, nullptr, delegate, selector, error);
}
} // namespace JSONCodecSerializing

// Writing with a formatter block (serializeUnsupportedClassesUsingBlock:).
namespace JSONCodecSerializingBlockAdditions {
// Opening this namespace next to JSONCodecSerializing is no conflict: for an array this form has
// four parameters, the others three or five.
inline std::shared_ptr<pf::Data> JSONDataWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                     const JCSerializeFormatter& block,
                                                     std::shared_ptr<pf::Error>* error) {
    // The block takes the third place and the delegate and selector stay null, so a call from here
    // carries one kind of handler, not two.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONData(array, options, block, nullptr, nullptr, error);
}
inline std::shared_ptr<pf::Data> JSONDataWithOptions(const pf::Dictionary& dictionary, JCSerializeOptionFlags options,
                                                     const JCSerializeFormatter& block,
                                                     std::shared_ptr<pf::Error>* error) {
    return JCEntryPointsT<JCUnprefixedCopy>::JSONData(dictionary, options, block, nullptr, nullptr, error);
}
inline std::shared_ptr<pf::String> JSONStringWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                         const JCSerializeFormatter& block,
                                                         std::shared_ptr<pf::Error>* error) {
    // The same places as in the data form above: block third, error last.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONString(array, options, block, nullptr, nullptr, error);
}
inline std::shared_ptr<pf::String> JSONStringWithOptions(const pf::Dictionary& dictionary,
                                                         JCSerializeOptionFlags options,
                                                         const JCSerializeFormatter& block,
                                                         std::shared_ptr<pf::Error>* error) {
    // The dictionary form; the compiler tells it from the array one by the first argument, the
    // rest being equal.
    return JCEntryPointsT<JCUnprefixedCopy>::JSONString(dictionary, options, block, nullptr, nullptr, error);
}
} // namespace JSONCodecSerializingBlockAdditions
