/*
 * Translates failures of the server, of URL loading and of the SDK itself into one small set of
 * codes with Chinese messages. The server and system variants map their code first and then call
 * openSDKErrorWithCode, which builds the dictionary; apiResponse turns such a dictionary into a
 * response. apiResponseConvert runs that chain on a reply and writes the outcome back into the
 * same response. No state is kept between calls.
 */
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZCOpenSDKErrorUtil.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/net/URLErrors.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"

namespace {

constexpr const char* kUnknownErrorMsg = "未知错误";

// "ret" 100000 + i.
constexpr int kServerCodes[32] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 3, 3,
                                  8, 8, 8, 8, 8, 8, 8, 3, 3, 3, 3, 3, 8, 8, 3, 4};

} // namespace

std::optional<std::string> ZCOpenSDKErrorUtil::openSDKErrorMsgForErrorCode(int code) {
    switch (code) {
    case -2:
        return "不支持的接口";
    case 0:
        return "操作成功";
    case 1:
        return kUnknownErrorMsg;
    case 2:
        return "用户取消";
    case 3:
        return "请重新登录";
    case 4:
        return "应用没有操作权限";
    case 5:
        return "网络异常或没有网络";
    case 6:
        return "URL格式或协议错误";
    case 7:
        return "解析数据出错";
    case 8:
        return "传入参数有误";
    case 9:
        return "连接超时";
    case 10:
        return "安全问题";
    case 11:
        return "文件读写错误";
    case 12:
        return "服务器端错误";
    case 13:
        return "页面错误";
    case kErrorCodeImageTooLarge:
        return "设置头像图片过大, 需要小于(3264 * 2448)";
    default:
        return std::nullopt;
    }
}

std::shared_ptr<pf::Dictionary> ZCOpenSDKErrorUtil::openSDKErrorWithCode(int code, const pf::Id& extraInfo) {
    auto message = openSDKErrorMsgForErrorCode(code);
    if (!message) {
        // Code and message are replaced together so that they keep matching: 99 comes out as "ret"
        // 1 with the unknown-error message.
        code = 1;
        message = kUnknownErrorMsg;
    }
    std::vector<std::pair<pf::Id, pf::Id>> entries{{pf::String::create("ret"), pf::Number::numberWithInt(code)},
                                                   {pf::String::create("msg"), pf::String::create(*message)}};
    if (extraInfo) entries.emplace_back(pf::String::create(kExtraInfoKey), extraInfo);
    return pf::Dictionary::create(std::move(entries));
}

std::shared_ptr<pf::Dictionary> ZCOpenSDKErrorUtil::openSDKErrorWithCommonServerCode(long long ret,
                                                                                     const pf::Id& extraInfo) {
    // The fallback for a "ret" that is neither 0 nor in the table's range, negative values
    // included.
    int code = 8;
    if (ret == 0) {
        code = 0;
    } else if (ret >= 100000 && ret <= 100031) {
        // The range test keeps the index within 0 to 31; 100014 reads entry 14 and becomes 3,
        // 100031 reads the last and becomes 4.
        code = kServerCodes[ret - 100000];
    }
    return openSDKErrorWithCode(code, extraInfo);
}

std::shared_ptr<pf::Dictionary> ZCOpenSDKErrorUtil::openSDKErrorFromOSError(const pf::Error& error) {
    // Another domain may use the same numbers with other meanings, so only URL-loading errors are
    // mapped and the rest become 1.
    int code = error.domain() == pf::kURLErrorDomain ? filterURLErrorCode(error.code()) : 1;
    return openSDKErrorWithCode(code, error.userInfo());
}

int ZCOpenSDKErrorUtil::filterURLErrorCode(long code) {
    // Both bounds are included and the more negative one comes first: -1005 lies in (-1006, -1003)
    // and gives 5. The groups below do not overlap, so their order does not affect the result.
    auto in = [code](long low, long high) { return code >= low && code <= high; };
    if (in(-3007, -3000) || in(-1103, -1100) || code == -1021 || code == -1008) return 11;
    if (code == -2000 || in(-1206, -1200) || code == -1013 || code == -1012) return 10;
    if (in(-1020, -1018) || code == -1009 || in(-1006, -1003)) return 5;
    if (in(-1017, -1015)) return 7;
    if (code == -1014 || code == -1011 || code == -1010 || code == -1007) return 12;
    if (code == -1002 || code == -1000) return 6;
    if (code == -1001) return 9;
    return 1;
}

std::shared_ptr<APIResponse> ZCOpenSDKErrorUtil::apiResponse(const pf::Id& error) {
    auto dictionary = pf::as<pf::Dictionary>(error);
    if (!dictionary) return nullptr;
    auto response = APIResponse::create();
    // Without a numeric "ret" the dictionary's "msg" is ignored too. With a "ret" but no "msg",
    // the response's message is cleared.
    if (auto ret = dictionary->numberForKey("ret")) {
        response->setDetailRetCode(ret->intValue());
        auto msg = dictionary->stringForKey("msg");
        response->setErrorMsg(msg ? std::optional<std::string>(msg->utf8()) : std::nullopt);
    } else {
        response->setDetailRetCode(1);
        response->setErrorMsg(kUnknownErrorMsg);
    }
    return response;
}

std::shared_ptr<APIResponse> ZCOpenSDKErrorUtil::apiResponseFromErrorCode(int code) {
    return apiResponse(openSDKErrorWithCode(code, nullptr));
}

void ZCOpenSDKErrorUtil::apiResponseConvert(APIResponse& response) {
    auto json = response.jsonResponse();
    auto ret = json ? json->numberForKey("ret") : nullptr;
    // A reply without a numeric "ret" leaves the response's code and message as they were.
    if (!ret) return;
    // The value is read as a long long so that a large "ret" is not cut down into the table's
    // range. The result is not null, since the argument is a dictionary.
    auto converted = apiResponse(openSDKErrorWithCommonServerCode(ret->longLongValue(), nullptr));
    response.setDetailRetCode(converted->detailRetCode());
    response.setErrorMsg(converted->errorMsg());
}
