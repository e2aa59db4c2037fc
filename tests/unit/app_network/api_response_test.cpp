/*
 * Tests the envelope of code, message and data that wraps server replies, and the exception that
 * carries an error code. The code and message are checked strictly and the payload is then turned
 * into the requested type, either by a converter from the caller or directly. A bad envelope gives
 * ResponseFormatError, a converter's own exception passes through, and a non-zero code is not an
 * error at this level.
 */
#include "core/network/api_response.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace app {
namespace {

// Text that is not valid JSON gives an empty object here, without an error. Bodies in the
// malformed cases must therefore be valid JSON, or they would fail for lack of a code and not for
// the fault their label names.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

struct Item {
    int id = 0;
    static Item fromJson(const QJsonValue& value) {
        // Throws a type other than ResponseFormatError, so a test can tell a converter failure
        // from a bad envelope.
        if (!value.isObject() || !value.toObject().value("id").isDouble())
            throw std::invalid_argument("bad item");
        return Item{value.toObject().value("id").toInt()};
    }
};

TEST(ApiResponseTest, ConvertsThePayloadWithTheCallersConverter) {
    const auto r = ApiResponse<Item>::fromJson(
        parse(R"({"code":0,"message":"ok","data":{"id":7}})"), Item::fromJson);
    EXPECT_EQ(r.code(), 0);
    EXPECT_TRUE(r.isSuccess());
    EXPECT_EQ(r.message(), "ok");
    ASSERT_TRUE(r.data().has_value());
    EXPECT_EQ(r.data()->id, 7);
}

// A converter need not handle null: absent and null data both skip it, which the counter proves by
// staying at 0.
TEST(ApiResponseTest, AbsentOrNullDataGivesNoneWithoutCallingTheConverter) {
    int calls = 0;
    const auto counting = [&](const QJsonValue& v) {
        ++calls;
        return Item::fromJson(v);
    };
    for (const char* body :
         {R"({"code":0,"message":""})", R"({"code":0,"message":"","data":null})"}) {
        const auto r = ApiResponse<Item>::fromJson(parse(body), counting);
        EXPECT_FALSE(r.data().has_value()) << body;
    }
    EXPECT_EQ(calls, 0);
}

// A reply such as 20002 parses normally and keeps its message; callers must look at isSuccess() or
// the code themselves.
TEST(ApiResponseTest, KeepsNonZeroCodesForTheCallerToJudge) {
    const auto r =
        ApiResponse<>::fromJson(parse(R"({"code":20002,"message":"token expired","data":null})"));
    EXPECT_EQ(r.code(), 20002);
    EXPECT_FALSE(r.isSuccess());
    EXPECT_EQ(r.message(), "token expired");
}

struct MalformedCase {
    const char* label;
    const char* body;
};

// The payload type is QJsonObject, so the row with an array as data fails on its type although its
// code and message are valid. Null, which is accepted for data, is refused for the message.
class ApiResponseMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ApiResponseMalformed, FailsWithAFormatError) {
    EXPECT_THROW(ApiResponse<QJsonObject>::fromJson(parse(GetParam().body)), ResponseFormatError);
}

// The labels become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, ApiResponseMalformed,
    ::testing::Values(MalformedCase{"no_message", R"({"code":0,"data":{}})"},
                      MalformedCase{"message_not_text", R"({"code":0,"message":5,"data":{}})"},
                      MalformedCase{"message_null", R"({"code":0,"message":null})"},
                      MalformedCase{"no_code", R"({"message":"ok"})"},
                      MalformedCase{"code_as_text", R"({"code":"0","message":"ok"})"},
                      MalformedCase{"code_not_whole", R"({"code":0.5,"message":"ok"})"},
                      MalformedCase{"data_of_another_type",
                                    R"({"code":0,"message":"ok","data":[1]})"}),
    [](const auto& info) { return std::string(info.param.label); });

// The template argument decides which JSON kind is accepted, and nothing is converted: 3 is taken
// as an int, but "3" is refused, and an object is not turned into text.
TEST(ApiResponseTest, TakesThePayloadAsTheRequestedTypeWithoutAConverter) {
    const auto list =
        ApiResponse<QJsonArray>::fromJson(parse(R"({"code":0,"message":"","data":[1,2]})"));
    EXPECT_EQ(list.data()->size(), 2);
    const auto count = ApiResponse<int>::fromJson(parse(R"({"code":0,"message":"","data":3})"));
    EXPECT_EQ(count.data(), 3);
    EXPECT_THROW(ApiResponse<int>::fromJson(parse(R"({"code":0,"message":"","data":"3"})")),
                 ResponseFormatError);
    EXPECT_THROW(ApiResponse<QString>::fromJson(parse(R"({"code":0,"message":"","data":{}})")),
                 ResponseFormatError);
}

// The converter's exception arrives with its own type, not wrapped in ResponseFormatError, so
// callers that pass a converter must expect both.
TEST(ApiResponseTest, AConverterFailureReachesTheCaller) {
    EXPECT_THROW(ApiResponse<Item>::fromJson(parse(R"({"code":0,"message":"","data":{"id":"x"}})"),
                                             Item::fromJson),
                 std::invalid_argument);
}

TEST(ApiExceptionTest, PrintsCodeAndMessage) {
    const ApiException e(404, QStringLiteral("not found"));
    EXPECT_EQ(e.toString(), "ApiException(404): not found");
    // what() must give the same text as toString(); EXPECT_STREQ compares the characters, not the
    // pointers.
    EXPECT_STREQ(e.what(), "ApiException(404): not found");
    EXPECT_EQ(e.code(), 404);
}

}  // namespace
}  // namespace app
