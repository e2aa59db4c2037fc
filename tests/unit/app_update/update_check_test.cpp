/*
 * Covers the decision whether an update is offered, in three parts: judging the server's reply
 * against the running build, reading a build number out of a version text, and accepting a package
 * address. A reply ends as newer, latest or failed, and only the first carries an info. The
 * functions get their input as arguments, so no request is sent.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QUrl>

#include "core/update/app_build.h"
#include "core/update/package_url.h"
#include "core/update/update_service.h"

namespace app {
namespace {

// Text that doesn't parse to an object is passed on as a JSON string, which lets the HTML row
// reach evaluate() as a reply of the wrong type.
QJsonValue body(const char* json) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(QString::fromUtf8(json));
}

TEST(UpdateCheckTest, OffersOnlyAStrictlyNewerBuildWithAPackage) {
    // Latest means neither an info nor a failure, so the two checks in the loop tell all three
    // outcomes apart.
    enum Outcome { newer, latest, failed };
    struct Case {
        const char* reply;
        Outcome outcome;
    };
    // Only version_code is compared: build 12 stays latest against 86 even though its name is
    // 9.9.9. A newer build without a usable download_url also counts as latest, not as failed. A
    // non-zero or absent code fails even when the data would be fine.
    const Case cases[] = {
        {R"({"code":0,"data":{"version_code":87,"download_url":"https://h/p.zip"}})", newer},
        {R"({"code":0,"data":{"version_code":86,"download_url":"https://h/p.zip"}})", latest},
        {R"({"code":0,"data":{"version_code":12,"version_name":"9.9.9","download_url":"https://h/p.zip"}})",
         latest},
        {R"({"code":0,"data":{"version_code":87,"download_url":""}})", latest},
        {R"({"code":0,"data":{"version_code":87}})", latest},
        {R"({"code":0,"data":null})", latest},
        {R"({"code":0})", latest},
        {R"({"code":0,"data":{"version_code":87,"download_url":"https://h/p.zip","force_update":"1"}})",
         failed},
        {R"({"code":40001,"message":"no","data":{"version_code":87,"download_url":"https://h/p.zip"}})",
         failed},
        {R"({"code":0,"data":[1]})", failed},
        {R"({"message":"no code"})", failed},
        {"<html>bad gateway</html>", failed},
    };
    constexpr int kRunningBuild = 86;
    for (const Case& c : cases) {
        const UpdateCheck check = UpdateService::evaluate(body(c.reply), kRunningBuild);
        EXPECT_EQ(check.info.has_value(), c.outcome == newer) << c.reply;
        EXPECT_EQ(check.failed, c.outcome == failed) << c.reply;
        if (check.info) EXPECT_EQ(check.info->versionCode, 87);
    }
}

TEST(UpdateCheckTest, BuildNumberIsTheDecimalAfterThePlus) {
    struct Case {
        const char* version;
        int build;
    };
    // Whatever follows the plus must be digits alone, otherwise the result is 0; the sign in "+-3"
    // is enough to spoil it.
    const Case cases[] = {
        {"4.0.11+86", 86}, {"4.0.11", 0}, {"4.0.11+", 0}, {"4.0.11+abc", 0}, {"1.0+-3", 0}, {"+7", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(buildNumberOf(QLatin1String(c.version)), c.build) << c.version;
    EXPECT_EQ(runningBuildNumber(), buildNumberOf(appVersionText()));
    // Without a plus the running build would read as 0, and the comparison above would still pass.
    EXPECT_TRUE(appVersionText().contains(u'+')) << appVersionText().toStdString();
}

TEST(UpdateCheckTest, PackagesComeOverHttpsUnlessTheServerItselfIsPlainHttp) {
    struct Case {
        const char* package;
        const char* server;
        bool allowed;
    };
    // The server's scheme matters just for http packages: they pass with an http server and fail
    // with an https one. QUrl lowercases the scheme, so "HTTP" is no way around this. A relative
    // path has no scheme and is refused.
    const Case cases[] = {
        {"https://cdn.example.com/p.zip", "https://chat.example.com/api/v1", true},
        {"https://cdn.example.com/p.zip", "http://10.0.0.5:8080/api/v1", true},
        {"http://cdn.example.com/p.zip", "http://10.0.0.5:8080/api/v1", true},
        {"http://cdn.example.com/p.zip", "https://chat.example.com/api/v1", false},
        {"HTTP://cdn.example.com/p.zip", "https://chat.example.com/api/v1", false},
        {"ftp://cdn.example.com/p.zip", "http://10.0.0.5:8080/api/v1", false},
        {"file:///tmp/p.zip", "http://10.0.0.5:8080/api/v1", false},
        {"/uploads/p.zip", "http://10.0.0.5:8080/api/v1", false},
        {"", "http://10.0.0.5:8080/api/v1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isAllowedPackageUrl(QUrl(QLatin1String(c.package)), QUrl(QLatin1String(c.server))),
                  c.allowed)
            << c.package << " from " << c.server;
    }
}

}  // namespace
}  // namespace app
