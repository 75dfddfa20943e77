/*
 * Checks how server codes, URL loading errors and plain error codes become the kit's own codes
 * with their messages, how responses are built from them, and how a response survives archiving.
 * Errors travel as dictionaries with "ret", "msg" and, when given, an extra info entry. The
 * mapping tests are tables that list the edges of each range along with the values just outside
 * it. The archive tests register the response class first and then decode it by its class name.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/String.h"
#include "platform/net/URLErrors.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZCOpenSDKErrorUtil.h"

namespace {

using pf::dict;
using pf::num;
using pf::str;

TEST(ZCOpenSDKErrorUtilTest, CodesAndMessages) {
    const std::pair<int, const char*> table[] = {
        {-2, "不支持的接口"},      {0, "操作成功"},
        {1, "未知错误"},           {2, "用户取消"},
        {3, "请重新登录"},         {4, "应用没有操作权限"},
        {5, "网络异常或没有网络"}, {6, "URL格式或协议错误"},
        {7, "解析数据出错"},       {8, "传入参数有误"},
        {9, "连接超时"},           {10, "安全问题"},
        {11, "文件读写错误"},      {12, "服务器端错误"},
        {13, "页面错误"},          {65536, "设置头像图片过大, 需要小于(3264 * 2448)"}};
    for (const auto& [code, message] : table)
        EXPECT_EQ(ZCOpenSDKErrorUtil::openSDKErrorMsgForErrorCode(code), message) << code;
    // Codes next to the listed ones: -1 lies between -2 and 0 and still has no message, and 65536
    // stands alone without neighbours.
    for (int code : {-1, -3, 14, 99, 65535, 65537})
        EXPECT_EQ(ZCOpenSDKErrorUtil::openSDKErrorMsgForErrorCode(code), std::nullopt) << code;

    // An unknown code does not pass through: 99 becomes 1 with the message of 1. The extra info
    // key is left out altogether when there is no info.
    EXPECT_TRUE(ZCOpenSDKErrorUtil::openSDKErrorWithCode(99, nullptr)
                    ->isEqual(*dict({{"ret", num(1)}, {"msg", str("未知错误")}})));
    EXPECT_TRUE(
        ZCOpenSDKErrorUtil::openSDKErrorWithCode(9, str("x"))
            ->isEqual(*dict({{"ret", num(9)}, {"msg", str("连接超时")}, {"ZCOpenSDKErrorExtraInfoKey", str("x")}})));
}

TEST(ZCOpenSDKErrorUtilTest, ServerRetMapping) {
    // In this table 0 stays 0, the codes that call for a new login (100014, 100015, 100023,
    // 100027, 100030) give 3, 100031 gives 4 and the others give 8. The last row exceeds 32 bits:
    // cut to an int it would read as 100030 and wrongly give 3, so the code has to be compared at
    // full width.
    const std::pair<long long, int> table[] = {
        {0, 0},      {1, 8},      {-1, 8},     {99999, 8},  {100000, 8}, {100013, 8},
        {100014, 3}, {100015, 3}, {100016, 8}, {100022, 8}, {100023, 3}, {100027, 3},
        {100028, 8}, {100029, 8}, {100030, 3}, {100031, 4}, {100032, 8}, {4294967296LL + 100030, 8}};
    for (const auto& [ret, code] : table) {
        auto error = ZCOpenSDKErrorUtil::openSDKErrorWithCommonServerCode(ret, nullptr);
        EXPECT_EQ(error->intForKey("ret"), code) << ret;
        EXPECT_EQ(error->textForKey("msg"), *ZCOpenSDKErrorUtil::openSDKErrorMsgForErrorCode(code)) << ret;
    }
}

TEST(ZCOpenSDKErrorUtilTest, URLErrorMapping) {
    // Ranges are probed at both ends and one step beyond: -3007 and -3000 give 11, while -3008 and
    // -2999 fall to 1. The same goes for -1103 to -1100, which give 11, and for -1206 to -1200,
    // which give 10. Codes without a mapping give 1.
    const std::pair<long, int> table[] = {{-3007, 11}, {-3000, 11}, {-1103, 11}, {-1100, 11}, {-1021, 11}, {-1008, 11},
                                          {-2000, 10}, {-1206, 10}, {-1200, 10}, {-1013, 10}, {-1012, 10}, {-1020, 5},
                                          {-1018, 5},  {-1009, 5},  {-1006, 5},  {-1003, 5},  {-1017, 7},  {-1015, 7},
                                          {-1014, 12}, {-1011, 12}, {-1010, 12}, {-1007, 12}, {-1002, 6},  {-1000, 6},
                                          {-1001, 9},  {-999, 1},   {-1, 1},     {-3008, 1},  {-2999, 1},  {-1104, 1},
                                          {-1099, 1},  {-1207, 1},  {-1199, 1},  {-1022, 1},  {-1019, 5}};
    for (const auto& [platform, code] : table)
        EXPECT_EQ(ZCOpenSDKErrorUtil::filterURLErrorCode(platform), code) << platform;

    auto info = dict({{"k", str("v")}});
    // The error's own user info is carried over as the extra info, so the caller can still see
    // what the platform reported.
    auto timeout = ZCOpenSDKErrorUtil::openSDKErrorFromOSError(*pf::Error::create(pf::kURLErrorDomain, -1001, info));
    EXPECT_TRUE(
        timeout->isEqual(*dict({{"ret", num(9)}, {"msg", str("连接超时")}, {"ZCOpenSDKErrorExtraInfoKey", info}})));
    // A cancelled load is reported as the unknown error 1, not as code 2, whose message speaks of
    // the user cancelling.
    auto cancelled = ZCOpenSDKErrorUtil::openSDKErrorFromOSError(*pf::Error::create(pf::kURLErrorDomain, -999));
    EXPECT_EQ(cancelled->intForKey("ret"), 1);
    EXPECT_EQ(cancelled->textForKey("msg"), "未知错误");
    // The number counts only within the URL error domain; -1001 of another domain is not a timeout
    // and gives 1.
    EXPECT_EQ(ZCOpenSDKErrorUtil::openSDKErrorFromOSError(*pf::Error::create("Other", -1001))->intForKey("ret"), 1);
}

TEST(ZCOpenSDKErrorUtilTest, ResponsesFromErrorsAndConversion) {
    // Only a dictionary makes a response; a text or null gives none.
    EXPECT_FALSE(ZCOpenSDKErrorUtil::apiResponse(str("x")));
    EXPECT_FALSE(ZCOpenSDKErrorUtil::apiResponse(nullptr));
    // A "ret" held as text is not taken as a number, so "3" leads to the unknown error 1 and not
    // to 3. The code goes to detailRetCode, while retCode keeps its 0.
    auto noRet = ZCOpenSDKErrorUtil::apiResponse(dict({{"ret", str("3")}}));
    EXPECT_EQ(noRet->detailRetCode(), 1);
    EXPECT_EQ(noRet->errorMsg(), "未知错误");
    EXPECT_EQ(noRet->retCode(), 0);
    auto cancelled = ZCOpenSDKErrorUtil::apiResponseFromErrorCode(2);
    EXPECT_EQ(cancelled->detailRetCode(), 2);
    EXPECT_EQ(cancelled->errorMsg(), "用户取消");

    // The conversion reads "ret" from the JSON reply and maps it like a server code: 100030 gives
    // 3. If "ret" is a text or missing, as in the last two rows, the response has to stay as it
    // was.
    const std::tuple<pf::Id, int, const char*> conversions[] = {
        {num(0), 0, "操作成功"},          {num(100030), 3, "请重新登录"}, {num(100031), 4, "应用没有操作权限"},
        {num(100032), 8, "传入参数有误"}, {num(1), 8, "传入参数有误"},    {str("0"), 77, "before"},
        {nullptr, 77, "before"}};
    for (const auto& [ret, code, message] : conversions) {
        auto response = APIResponse::create();
        // Values that the mapping never yields, so an untouched response can be told from a
        // converted one.
        response->setDetailRetCode(77);
        response->setErrorMsg("before");
        response->setJsonResponse(ret ? dict({{"ret", ret}}) : dict({{"msg", str("m")}}));
        ZCOpenSDKErrorUtil::apiResponseConvert(*response);
        EXPECT_EQ(response->detailRetCode(), code);
        EXPECT_EQ(response->errorMsg(), message);
    }
}

class APIResponseArchiveTest : public ::testing::Test {
protected:
    // The decoder is asked for the class by name, so the class is registered before any archive is
    // read.
    void SetUp() override { APIResponse::registerClass(); }
    static std::string archive(const APIResponse& response) {
        return std::string(pf::KeyedEncoder::archivedData(response)->view());
    }
};

// Each field is set to a value of its own and must come back equal. The caller's user data is the
// exception: it is not archived and reads back as missing.
TEST_F(APIResponseArchiveTest, ReadsBackEqualWithoutUserData) {
    auto response = APIResponse::create();
    response->setDetailRetCode(100030);
    response->setRetCode(1);
    response->setSeq(42);
    response->setErrorMsg("请重新登录");
    response->setJsonResponse(dict({{"ret", num(100030)}, {"list", pf::arr({str("a"), num(2.5)})}}));
    response->setMessage("{\"ret\":100030}");
    response->setUserData(str("mine"));

    std::shared_ptr<pf::Error> error;
    // The cast gives null both for a failed decode and for an object of another class, so one
    // ASSERT covers the two; the error may be null in the second case.
    auto read = std::dynamic_pointer_cast<APIResponse>(
        pf::KeyedDecoder::unarchivedObject({APIResponse::kClassName}, archive(*response), &error));
    ASSERT_TRUE(read) << (error ? error->description() : "");
    EXPECT_EQ(read->detailRetCode(), 100030);
    EXPECT_EQ(read->retCode(), 1);
    EXPECT_EQ(read->seq(), 42);
    EXPECT_EQ(read->errorMsg(), "请重新登录");
    EXPECT_TRUE(read->jsonResponse()->isEqual(*response->jsonResponse()));
    EXPECT_EQ(read->message(), response->message());
    EXPECT_FALSE(read->userData());

    // A response with nothing set must keep its gaps: a missing message reads back as missing, not
    // as an empty text.
    auto empty = std::dynamic_pointer_cast<APIResponse>(
        pf::KeyedDecoder::unarchivedObject({APIResponse::kClassName}, archive(*APIResponse::create())));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->errorMsg(), std::nullopt);
    EXPECT_FALSE(empty->jsonResponse());
}

TEST_F(APIResponseArchiveTest, BadArchivesAreErrors) {
    auto response = APIResponse::create();
    response->setErrorMsg("m");
    std::string bytes = archive(*response);
    std::shared_ptr<pf::Error> error;
    // Cutting the last nine bytes must end in an error and a null object instead of a partly
    // filled response.
    EXPECT_FALSE(
        pf::KeyedDecoder::unarchivedObject({APIResponse::kClassName}, bytes.substr(0, bytes.size() - 9), &error));
    EXPECT_TRUE(error);
    // Cleared before each further attempt, since a leftover error would satisfy the next check by
    // itself.
    error.reset();
    // The bytes are whole here; they are refused because the list of permitted classes does not
    // name the archived one.
    EXPECT_FALSE(pf::KeyedDecoder::unarchivedObject({"QQApiObject"}, bytes, &error));
    EXPECT_TRUE(error);

    // A reply that is no dictionary.
    class Odd : public APIResponse {
        // Writes a text under the key where the decoder expects a dictionary. Only the encoding is
        // overridden, so the archive is otherwise read as an ordinary response.
        void encodeWithCoder(pf::KeyedEncoder& coder) const override { coder.encodeObject(str("x"), "jsonResponse"); }
    } odd;
    error.reset();
    EXPECT_FALSE(pf::KeyedDecoder::unarchivedObject({APIResponse::kClassName}, archive(odd), &error));
    EXPECT_TRUE(error);
}

} // namespace
