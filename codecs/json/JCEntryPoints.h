#pragma once

#include <memory>

#include "codecs/json/JCCodecNames.h"
#include "codecs/json/JCOptions.h"
#include "codecs/json/JCSerializer.h"
#include "platform/foundation/Object.h"

namespace pf {
class Data;
class Error;
class String;
} // namespace pf

// The entry points on strings, data, arrays and dictionaries, once for every copy of the codec. Each call
// makes its own decoder or serializer, so calls on different threads share nothing. The copies' headers give
// them their names (JSONCodec.h, VDSocialJSONCodec.h).
template <class Copy> struct JCEntryPointsT {
    // Parses the string's UTF-8 form. A string that has no UTF-8 form fails with "An error occurred converting
    // the contents of a NSString to UTF8.".
    static pf::Id objectFromJSONString(const pf::String& string, JCParseOptionFlags options,
                                       std::shared_ptr<pf::Error>* error, bool mutableCollections);
    static pf::Id objectFromJSONData(const pf::Data& data, JCParseOptionFlags options,
                                     std::shared_ptr<pf::Error>* error, bool mutableCollections);

    // A single string, with or without its quotation marks.
    static std::shared_ptr<pf::Data> JSONData(const pf::String& string, JCSerializeOptionFlags options,
                                              bool includeQuotes, std::shared_ptr<pf::Error>* error);
    static std::shared_ptr<pf::String> JSONString(const pf::String& string, JCSerializeOptionFlags options,
                                                  bool includeQuotes, std::shared_ptr<pf::Error>* error);
    // An array or a dictionary, with an optional formatter.
    static std::shared_ptr<pf::Data> JSONData(const pf::Object& collection, JCSerializeOptionFlags options,
                                              const JCSerializeFormatter& block, JCSerializeDelegate* delegate,
                                              const char* selector, std::shared_ptr<pf::Error>* error);
    static std::shared_ptr<pf::String> JSONString(const pf::Object& collection, JCSerializeOptionFlags options,
                                                  const JCSerializeFormatter& block, JCSerializeDelegate* delegate,
                                                  const char* selector, std::shared_ptr<pf::Error>* error);
};

extern template struct JCEntryPointsT<JCUnprefixedCopy>;
extern template struct JCEntryPointsT<JCZXCopy>;
extern template struct JCEntryPointsT<JCSocialCopy>;
