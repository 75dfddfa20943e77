/*
 * Offers the JSON functions bound to JCSocialCopy: each parsing or writing function fills in the
 * arguments its caller left out and forwards to JCEntryPointsT<JCSocialCopy>, keeping nothing
 * between calls. The copy type decides which container classes a parse makes, and
 * JCArrayT<JCSocialCopy> is a different type from the array of any other copy, so results should
 * be handled through the aliases below. The changed function names matter when several copies are
 * in use: with equal names and parameters, opening two copies' namespaces in one scope would make
 * the calls ambiguous.
 */
#pragma once

// The JSON codec, social copy: errors in "VDSOCIALJCErrorDomain" with "VDSOCIALJCAtIndexKey" and
// "VDSOCIALJCLineNumberKey"; its entry points carry "ForVDS" after their first word.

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

using VDSOCIALJCArray = JCArrayT<JCSocialCopy>;
using VDSOCIALJCDictionary = JCDictionaryT<JCSocialCopy>;
using VDSOCIALJCDictionaryEnumerator = JCDictionaryEnumeratorT<JCSocialCopy>;
using VDSocialJSONDecoder = JSONDecoderT<JCSocialCopy>;
using VDSOCIALJCSerializer = JCSerializerT<JCSocialCopy>;

// The enumerator's initializer under the copy's name.
inline std::shared_ptr<VDSOCIALJCDictionaryEnumerator>
initWithVDSOCIALJCDictionary(std::shared_ptr<const VDSOCIALJCDictionary> dictionary) {
    // The pointer is taken by value and moved on, so no extra reference is counted here. A caller
    // that passes a named pointer keeps its own; a null one is handed on untested.
    return VDSOCIALJCDictionaryEnumerator::initWithJCDictionary(std::move(dictionary));
}

// Parsing: a string or a data object parses itself (options above 15 raise "Invalid parse options.").
namespace VDSocialJSONCodecDeserializing {
// For callers that need only the result: options 0 and no error out, so the reason for a failure
// isn't handed back.
inline pf::Id objectFromJSONStringForVDS(const pf::String& string) {
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONString(string, 0, nullptr, false);
}
inline pf::Id objectFromJSONStringForVDSWithParseOptions(const pf::String& string, JCParseOptionFlags options) {
    // The false at the end asks for immutable containers, the null before it means no error is
    // wanted.
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONString(string, options, nullptr, false);
}
// Has the same name as the function above and one parameter more. Giving error a default value
// would make calls with two arguments ambiguous.
inline pf::Id objectFromJSONStringForVDSWithParseOptions(const pf::String& string, JCParseOptionFlags options,
                                                         std::shared_ptr<pf::Error>* error) {
    // The error pointer goes on unchanged and may be null, which is what the shorter forms pass.
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONString(string, options, error, false);
}
// Same text, same defaults as objectFromJSONStringForVDS(); only the flag for mutable containers
// differs.
inline pf::Id mutableObjectFromJSONStringForVDS(const pf::String& string) {
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONString(string, 0, nullptr, true);
}
inline pf::Id mutableObjectFromJSONStringForVDSWithParseOptions(const pf::String& string, JCParseOptionFlags options) {
    // Options go on untested, so a value out of range raises from behind this call and not as an
    // error object.
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONString(string, options, nullptr, true);
}
inline pf::Id mutableObjectFromJSONStringForVDSWithParseOptions(const pf::String& string, JCParseOptionFlags options,
                                                                std::shared_ptr<pf::Error>* error) {
    // Here the caller sets options and error out, and the true is the only constant left.
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONString(string, options, error, true);
}
// Reads the JSON straight from a data object's bytes, with no String made on this side of the
// call.
inline pf::Id objectFromJSONDataForVDS(const pf::Data& data) {
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONData(data, 0, nullptr, false);
}
inline pf::Id objectFromJSONDataForVDSWithParseOptions(const pf::Data& data, JCParseOptionFlags options) {
    // The argument order matches the string functions: options, error out, mutable flag.
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONData(data, options, nullptr, false);
}
inline pf::Id objectFromJSONDataForVDSWithParseOptions(const pf::Data& data, JCParseOptionFlags options,
                                                       std::shared_ptr<pf::Error>* error) {
    // Passes the caller's error out, so a failed parse of received bytes can be told apart by
    // message and position.
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONData(data, options, error, false);
}
inline pf::Id mutableObjectFromJSONDataForVDS(const pf::Data& data) {
    // The null is the error place and the true the mutable flag.
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONData(data, 0, nullptr, true);
}
inline pf::Id mutableObjectFromJSONDataForVDSWithParseOptions(const pf::Data& data, JCParseOptionFlags options) {
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONData(data, options, nullptr, true);
}
inline pf::Id mutableObjectFromJSONDataForVDSWithParseOptions(const pf::Data& data, JCParseOptionFlags options,
                                                              std::shared_ptr<pf::Error>* error) {
    // The fullest data form; the two mutable data functions above amount to this call with a null
    // error, the first of them with options 0 as well.
    return JCEntryPointsT<JCSocialCopy>::objectFromJSONData(data, options, error, true);
}
} // namespace VDSocialJSONCodecDeserializing

// Writing: a string, an array or a dictionary writes itself; null on failure.
namespace VDSocialJSONCodecSerializing {
inline std::shared_ptr<pf::Data> JSONDataForVDS(const pf::String& string) {
    // A string is written with its quotes unless the longer form says otherwise; options are 0 and
    // no error is reported.
    return JCEntryPointsT<JCSocialCopy>::JSONData(string, 0, true, nullptr);
}
inline std::shared_ptr<pf::Data> JSONDataForVDSWithOptions(const pf::String& string, JCSerializeOptionFlags options,
                                                           bool includeQuotes, std::shared_ptr<pf::Error>* error) {
    // includeQuotes comes before the error out. Without quotes the result is a fragment to be
    // placed inside a string, not a JSON value of its own.
    return JCEntryPointsT<JCSocialCopy>::JSONData(string, options, includeQuotes, error);
}
inline std::shared_ptr<pf::Data> JSONDataForVDS(const pf::Array& array) {
    // The four nulls are formatter, delegate, selector and error, in that order.
    return JCEntryPointsT<JCSocialCopy>::JSONData(array, 0, nullptr, nullptr, nullptr, nullptr);
}
inline std::shared_ptr<pf::Data> JSONDataForVDSWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                           std::shared_ptr<pf::Error>* error) {
    // Only the last place is filled, so elements of unsupported classes have no handler in this
    // form.
    return JCEntryPointsT<JCSocialCopy>::JSONData(array, options, nullptr, nullptr, nullptr, error);
}
// serializeUnsupportedClassesUsingDelegate:selector:
inline std::shared_ptr<pf::Data> JSONDataForVDSWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                           JCSerializeDelegate* delegate, const char* selector,
                                                           std::shared_ptr<pf::Error>* error) {
    // The formatter stays null while delegate and selector are given as a pair of plain pointers
    // that must outlive the call.
    return JCEntryPointsT<JCSocialCopy>::JSONData(array, options, nullptr, delegate, selector, error);
}
inline std::shared_ptr<pf::Data> JSONDataForVDS(const pf::Dictionary& dictionary) {
    // The first argument's type alone selects the dictionary entry point; the constants are those
    // of the array form.
    return JCEntryPointsT<JCSocialCopy>::JSONData(dictionary, 0, nullptr, nullptr, nullptr, nullptr);
}
inline std::shared_ptr<pf::Data> JSONDataForVDSWithOptions(const pf::Dictionary& dictionary,
                                                           JCSerializeOptionFlags options,
                                                           std::shared_ptr<pf::Error>* error) {
    // The error out explains a null result; the three nulls before it leave out each kind of
    // handler.
    return JCEntryPointsT<JCSocialCopy>::JSONData(dictionary, options, nullptr, nullptr, nullptr, error);
}
// serializeUnsupportedClassesUsingDelegate:selector:
inline std::shared_ptr<pf::Data> JSONDataForVDSWithOptions(const pf::Dictionary& dictionary,
                                                           JCSerializeOptionFlags options,
                                                           JCSerializeDelegate* delegate, const char* selector,
                                                           std::shared_ptr<pf::Error>* error) {
    // Delegate and selector follow the null formatter, as in the array form, so both can be
    // changed together.
    return JCEntryPointsT<JCSocialCopy>::JSONData(dictionary, options, nullptr, delegate, selector, error);
}
// From here on the result is a String instead of a Data object, while names, defaults and argument
// order follow the data functions above.
inline std::shared_ptr<pf::String> JSONStringForVDS(const pf::String& string) {
    return JCEntryPointsT<JCSocialCopy>::JSONString(string, 0, true, nullptr);
}
inline std::shared_ptr<pf::String> JSONStringForVDSWithOptions(const pf::String& string, JCSerializeOptionFlags options,
                                                               bool includeQuotes, std::shared_ptr<pf::Error>* error) {
    // The flag and the error out are handed on in the order they came in.
    return JCEntryPointsT<JCSocialCopy>::JSONString(string, options, includeQuotes, error);
}
inline std::shared_ptr<pf::String> JSONStringForVDS(const pf::Array& array) {
    return JCEntryPointsT<JCSocialCopy>::JSONString(array, 0, nullptr, nullptr, nullptr, nullptr);
}
inline std::shared_ptr<pf::String> JSONStringForVDSWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                               std::shared_ptr<pf::Error>* error) {
    // Like the data form for arrays: no handler for unsupported classes, but a way to learn why
    // the result is null.
    return JCEntryPointsT<JCSocialCopy>::JSONString(array, options, nullptr, nullptr, nullptr, error);
}
// serializeUnsupportedClassesUsingDelegate:selector:
inline std::shared_ptr<pf::String> JSONStringForVDSWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                               JCSerializeDelegate* delegate, const char* selector,
                                                               std::shared_ptr<pf::Error>* error) {
    return JCEntryPointsT<JCSocialCopy>::JSONString(array, options, nullptr, delegate, selector, error);
}
inline std::shared_ptr<pf::String> JSONStringForVDS(const pf::Dictionary& dictionary) {
    // With no error out a caller sees only null on failure; JSONStringForVDSWithOptions() is the
    // form that can tell why.
    return JCEntryPointsT<JCSocialCopy>::JSONString(dictionary, 0, nullptr, nullptr, nullptr, nullptr);
}
inline std::shared_ptr<pf::String> JSONStringForVDSWithOptions(const pf::Dictionary& dictionary,
                                                               JCSerializeOptionFlags options,
                                                               std::shared_ptr<pf::Error>* error) {
    return JCEntryPointsT<JCSocialCopy>::JSONString(dictionary, options, nullptr, nullptr, nullptr, error);
}
// serializeUnsupportedClassesUsingDelegate:selector:
inline std::shared_ptr<pf::String> JSONStringForVDSWithOptions(const pf::Dictionary& dictionary,
                                                               JCSerializeOptionFlags options,
                                                               JCSerializeDelegate* delegate, const char* selector,
                                                               std::shared_ptr<pf::Error>* error) {
    // The selector is a C string passed by address; this function neither copies it nor checks it
    // against the delegate.
    return JCEntryPointsT<JCSocialCopy>::JSONString(dictionary, options, nullptr, delegate, selector, error);
}
} // namespace VDSocialJSONCodecSerializing

// Writing with a formatter block (serializeUnsupportedClassesUsingBlock:).
namespace VDSocialJSONCodecSerializingBlockAdditions {
// With four parameters this overload stays apart from the array forms with three and five in
// VDSocialJSONCodecSerializing, so both namespaces can be opened at once.
inline std::shared_ptr<pf::Data> JSONDataForVDSWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                           const JCSerializeFormatter& block,
                                                           std::shared_ptr<pf::Error>* error) {
    // The block fills the formatter place and the two delegate places are null, so only one kind
    // of handler is passed on.
    return JCEntryPointsT<JCSocialCopy>::JSONData(array, options, block, nullptr, nullptr, error);
}
inline std::shared_ptr<pf::Data> JSONDataForVDSWithOptions(const pf::Dictionary& dictionary,
                                                           JCSerializeOptionFlags options,
                                                           const JCSerializeFormatter& block,
                                                           std::shared_ptr<pf::Error>* error) {
    // Block third and error last, the same places as for arrays.
    return JCEntryPointsT<JCSocialCopy>::JSONData(dictionary, options, block, nullptr, nullptr, error);
}
inline std::shared_ptr<pf::String> JSONStringForVDSWithOptions(const pf::Array& array, JCSerializeOptionFlags options,
                                                               const JCSerializeFormatter& block,
                                                               std::shared_ptr<pf::Error>* error) {
    // The String counterpart of the array form above; the formatter is handed on by reference,
    // with no copy made here.
    return JCEntryPointsT<JCSocialCopy>::JSONString(array, options, block, nullptr, nullptr, error);
}
inline std::shared_ptr<pf::String> JSONStringForVDSWithOptions(const pf::Dictionary& dictionary,
                                                               JCSerializeOptionFlags options,
                                                               const JCSerializeFormatter& block,
                                                               std::shared_ptr<pf::Error>* error) {
    // The error out sits behind the two null delegate places, so it has to stay the last argument.
    return JCEntryPointsT<JCSocialCopy>::JSONString(dictionary, options, block, nullptr, nullptr, error);
}
} // namespace VDSocialJSONCodecSerializingBlockAdditions
