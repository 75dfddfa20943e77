#pragma once

// The JSON codec exists in three copies that share one implementation and differ only in their names:
// the unprefixed copy (JCArray, JSONDecoder, "JCErrorDomain"), the ZX copy, which also checks the
// preconditions of its routines, and the social copy. Each copy is a tag type whose names() the
// templates of the codec read.

struct JCCodecNames {
    const char* arrayClass;
    const char* dictionaryClass;
    const char* enumeratorClass;
    const char* decoderClass;
    const char* serializerClass;
    const char* errorDomain;
    const char* atIndexKey;
    const char* lineNumberKey;
    // The codec's name as the private-class message gives it ("JSONCodec").
    const char* codecName;
    bool checksPreconditions;
};

struct JCUnprefixedCopy {
    static constexpr JCCodecNames names{
        "JCArray",       "JCDictionary", "JCDictionaryEnumerator", "JSONDecoder", "JCSerializer",
        "JCErrorDomain", "JCAtIndexKey", "JCLineNumberKey",        "JSONCodec",   false};
};

struct JCZXCopy {
    static constexpr JCCodecNames names{
        "ZXJCArray",       "ZXJCDictionary", "ZXJCDictionaryEnumerator", "ZXJSONDecoder", "ZXJCSerializer",
        "ZXJCErrorDomain", "ZXJCAtIndexKey", "ZXJCLineNumberKey",        "JSONCodec",     true};
};

struct JCSocialCopy {
    static constexpr JCCodecNames names{"VDSOCIALJCArray",
                                        "VDSOCIALJCDictionary",
                                        "VDSOCIALJCDictionaryEnumerator",
                                        "VDSocialJSONDecoder",
                                        "VDSOCIALJCSerializer",
                                        "VDSOCIALJCErrorDomain",
                                        "VDSOCIALJCAtIndexKey",
                                        "VDSOCIALJCLineNumberKey",
                                        "VDSocialJSONCodec",
                                        false};
};

// Precondition check of the copies that have them (the ZX copy): a failed condition raises
// NSInternalInconsistencyException with "Invalid parameter not satisfying: <condition>".
[[noreturn]] void JCPreconditionFailed(const char* condition, const char* routine, const char* file, int line);

#define JC_PRECONDITION(Copy, condition)                                                                               \
    do {                                                                                                               \
        if constexpr (Copy::names.checksPreconditions) {                                                               \
            if (!(condition)) JCPreconditionFailed(#condition, __func__, __FILE__, __LINE__);                          \
        }                                                                                                              \
    } while (0)
