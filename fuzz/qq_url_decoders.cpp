// URLs other apps open this app with: QQ's replies and requests, the web share's return address and the Zozirov
// channel's addresses, with their Base64 texts and online replies. Any text gives a message, a decoder or
// nothing, never a failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/device/Pasteboard.h"
#include "platform/foundation/Paths.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/QQApi/QQApiMessageUtil.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/QQApi/QQWebViewKit.h"
#include "sdk/qq/ZozirovApi/ZozirovApiInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        char directory[] = "/tmp/qq_url_fuzz.XXXXXX";
        if (::mkdtemp(directory)) pf::Pasteboard::setDirectory(directory);
        QQApiDatastore::instance().setAppId("100");
        ::setenv("KM_INFO_ZozirovQQOAuthHost", "oauth.example.test", 1);
        return true;
    }();
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)QQApi::handleOpenURL(text);
    (void)QQApiMessageAndUrlConverter::messageWithUrlUsedClipboard(text);
    (void)QQWebViewKit::messageWithSafariUrl("zozirov100://oauth.example.test/?#" + text);
    (void)QQApi::handleOpenURL("zozirov100://oauth.example.test/?#" + text);
    (void)QQWebViewKit::dictionaryByParseUrlFromSeparator(text, "?#");
    (void)QQApi::handleOpenURL("zozirov1://request_from_qq/view?" + text);
    (void)QQApi::handleOpenURL("zozirov1://response_from_qq?" + text);
    if (auto decoder = ZozirovUrlDecoder::decoderWithUrl(text)) (void)decoder->path();
    (void)ZozirovApiInterface::canOpenURL(text, nullptr);
    (void)ZozirovMessageParse::parseZozirovMessage(text);
    (void)QQOpenApiUtility::dataWithBase64EncodedString(text);
    (void)QQOpenApiUtility::dictionaryWithReturnString(text, {"1", "2", "3"});
    return 0;
}
