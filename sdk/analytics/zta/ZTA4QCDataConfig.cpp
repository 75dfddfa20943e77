/*
 * Converts a configuration record between the service's dictionary form and the fields kept here.
 * Only the version goes back out, not the content.
 */
#include "sdk/analytics/zta/ZTA4QCDataConfig.h"

#include "codecs/json/JSONCodec.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"

bool ZTA4QCDataConfig::decode(const pf::Dictionary* record) {
    if (record == nullptr) return false;
    auto content = record->dictionaryForKey("c");
    auto version = record->numberForKey("v");
    auto md5 = record->stringForKey("m");
    if (!content || !version || !md5) return false;
    // The content is turned back into text, which the holder decodes again. Fields are assigned
    // only after this last check, so a failed decode leaves the old record whole.
    auto text = JSONCodecSerializing::JSONString(*content);
    if (!text) return false;
    mMd5 = md5->utf8();
    mContent = text->utf8();
    mVersion = static_cast<std::uint32_t>(version->longLongValue());
    return true;
}

void ZTA4QCDataConfig::encodeWithNoContent(pf::MutableDictionary* dictionary) const {
    if (dictionary == nullptr) return;
    dictionary->setObject(pf::Number::numberWithUnsignedInt(mVersion), "v");
}
