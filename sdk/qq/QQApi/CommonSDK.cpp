/*
 * Hands the text unchanged to the parser in JsUpdateVersionController.
 */
#include "sdk/qq/QQApi/CommonSDK.h"

#include "sdk/qq/JsUpdateVersionController.h"

pf::Id CommonSDK::JSONValue(const std::optional<std::string>& text) {
    return JsUpdateVersionController::JSONValue(text);
}
