#include "core/network/jwt_exp.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

namespace app {
namespace {

QString tokenWithPayload(const QByteArray& json) {
    const auto encode = [](const QByteArray& b) {
        return QString::fromLatin1(
            b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return encode(R"({"alg":"HS256","typ":"JWT"})") + "." + encode(json) + ".c2ln";
}

struct JwtCase {
    const char* label;
    QString token;
    std::optional<qint64> exp;
};

class JwtExpTest : public ::testing::TestWithParam<JwtCase> {};

TEST_P(JwtExpTest, ReadsTheExpClaim) {
    EXPECT_EQ(jwtExp(GetParam().token), GetParam().exp);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, JwtExpTest,
    ::testing::Values(
        JwtCase{"whole_seconds", tokenWithPayload(R"({"sub":1,"exp":1700000000})"), 1700000000},
        JwtCase{"fraction_truncated", tokenWithPayload(R"({"exp":1700000000.9})"), 1700000000},
        // Payload lengths that need no, one and two "=" of padding.
        JwtCase{"padding_none", tokenWithPayload(R"({"exp":1})"), 1},
        JwtCase{"padding_one", tokenWithPayload(R"({"exp":123})"), 123},
        JwtCase{"padding_two", tokenWithPayload(R"({"exp":12})"), 12},
        // "??>" encodes to "Pz8-" in base64url: the URL-safe alphabet must be used.
        JwtCase{"url_safe_alphabet", tokenWithPayload(R"({"x":"??>??>","exp":5})"), 5},
        JwtCase{"two_parts", QStringLiteral("eyJleHAiOjF9.c2ln"), std::nullopt},
        JwtCase{"four_parts", tokenWithPayload(R"({"exp":1})") + ".x", std::nullopt},
        JwtCase{"empty_payload", QStringLiteral("aGVhZA..c2ln"), std::nullopt},
        JwtCase{"not_base64", QStringLiteral("aGVhZA.@@@.c2ln"), std::nullopt},
        JwtCase{"impossible_length", QStringLiteral("aGVhZA.eyJle.c2ln"), std::nullopt},
        JwtCase{"payload_not_object", tokenWithPayload("[1]"), std::nullopt},
        JwtCase{"payload_not_json", tokenWithPayload("exp=1"), std::nullopt},
        JwtCase{"exp_as_text", tokenWithPayload(R"({"exp":"1700000000"})"), std::nullopt},
        JwtCase{"no_exp", tokenWithPayload(R"({"sub":1})"), std::nullopt},
        JwtCase{"opaque_token", QStringLiteral("3f9c1a"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(JwtExpEncodingTest, TheUrlSafeCaseReallyUsesTheUrlSafeAlphabet) {
    const QString token = tokenWithPayload(R"({"x":"??>??>","exp":5})");
    const QString payload = token.split('.').at(1);
    EXPECT_TRUE(payload.contains('-') || payload.contains('_')) << payload.toStdString();
}

}  // namespace
}  // namespace app
