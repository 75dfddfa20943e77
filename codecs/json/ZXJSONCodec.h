#pragma once

// The JSON codec, ZX copy: errors in "ZXJCErrorDomain" with "ZXJCAtIndexKey" and "ZXJCLineNumberKey", and
// every routine checks its preconditions (a failed check raises NSInternalInconsistencyException with
// "Invalid parameter not satisfying: ..."). Its entry points would carry the unprefixed copy's names, whose
// definitions are the ones in effect, so it has none of its own: callers use ZXJSONDecoder and
// ZXJCSerializer directly.

#include "codecs/json/JCArray.h"
#include "codecs/json/JCDictionary.h"
#include "codecs/json/JCSerializer.h"
#include "codecs/json/JSONDecoder.h"

using ZXJCArray = JCArrayT<JCZXCopy>;
using ZXJCDictionary = JCDictionaryT<JCZXCopy>;
using ZXJCDictionaryEnumerator = JCDictionaryEnumeratorT<JCZXCopy>;
using ZXJSONDecoder = JSONDecoderT<JCZXCopy>;
using ZXJCSerializer = JCSerializerT<JCZXCopy>;
