/*
 * Checks how an update reply in JSON becomes an AppVersionInfo, and how that value words its file
 * size. Absent members fall back to defaults, while a member of the wrong type yields no value at
 * all, so callers have to test the result before reading it.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "core/update/app_version_info.h"

namespace app {
namespace {

// Text that isn't valid JSON gives an empty object here, so a typo in a test row would look like a
// reply without members.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(AppVersionInfoTest, ReadsEveryMemberAndDefaultsTheAbsentOnes) {
    // Fractions are cut, not rounded: 87.9 becomes 87 and 1536.7 becomes 1536.
    const auto full = AppVersionInfo::fromJson(parse(R"({"platform": "windows",
        "version_name": "4.1.0", "version_code": 87.9, "download_url": "https://h/p.zip",
        "file_size": 1536.7, "release_notes": "a\nb", "force_update": 1})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (AppVersionInfo{QStringLiteral("4.1.0"), 87, QStringLiteral("https://h/p.zip"),
                                     1536, QStringLiteral("a\nb"), true}));

    const auto empty = AppVersionInfo::fromJson(QJsonObject());
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, AppVersionInfo{});
}

TEST(AppVersionInfoTest, ForceUpdateOnlyForOneAndAWrongTypeMakesTheReplyUnusable) {
    struct Case {
        const char* json;
        std::optional<bool> force;  // none: unusable
    };
    const Case cases[] = {
        {R"({"force_update": 1})", true},
        {R"({"force_update": 1.5})", true},  // truncated
        {R"({"force_update": 2})", false},
        {R"({"force_update": 0})", false},
        {R"({"force_update": "1"})", std::nullopt},
        {R"({"version_code": "87"})", std::nullopt},
        {R"({"download_url": 5})", std::nullopt},
        {R"({"platform": 3})", std::nullopt},
        {R"({"file_size": "1 MB"})", std::nullopt},
        {R"({"release_notes": ["a"]})", std::nullopt},
        {R"({"version_name": null})", false},  // null reads as absent
    };
    for (const Case& c : cases) {
        const auto info = AppVersionInfo::fromJson(parse(c.json));
        // Stops the test on a mismatch, so that c.force surely holds a value when it is read
        // below.
        ASSERT_EQ(info.has_value(), c.force.has_value()) << c.json;
        if (info) EXPECT_EQ(info->forceUpdate, *c.force) << c.json;
    }
}

TEST(AppVersionInfoTest, SizeTextPicksTheUnitByMagnitude) {
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // The unit is picked from the byte count before rounding: 1048575 / 1024 is 1023.999, which
    // prints as 1024.0 KB and not as 1.0 MB. Only GB has two decimals. The LL suffix keeps 3 *
    // 1073741824 from overflowing an int.
    const Case cases[] = {
        {-5, ""},
        {0, ""},
        {1, "0.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {15 * 1048576 + 524288, "15.5 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
        {3LL * 1073741824 + 1073741824 / 4, "3.25 GB"},
    };
    for (const Case& c : cases) {
        AppVersionInfo info;
        info.fileSize = c.bytes;
        EXPECT_EQ(info.sizeText(), QLatin1String(c.text)) << c.bytes;
    }
}

}  // namespace
}  // namespace app
