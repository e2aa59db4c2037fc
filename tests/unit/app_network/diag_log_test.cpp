/*
 * Checks the diagnostic log from the text of one line to the files on disk. The format and masking
 * tests compare plain function results with exact text. The file tests give each DiagLog a path in
 * a temporary folder, write through it and read the files back, so formatting, masking and
 * rotation are seen together there. Each of them turns the console echo off before its first
 * write.
 */
#include "core/utils/diag_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/utils/log_scrubber.h"

namespace app {
namespace {

QString readAll(const QString& path) {
    QFile f(path);
    // A file that can't be opened reads as empty text, so a check that something is absent also
    // passes when the file is missing. Pair such checks with one that needs content.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

TEST(DiagLogFormatTest, DateTimeTagAndMessageSeparatedBySpaces) {
    const QDateTime morning(QDate(2026, 3, 5), QTime(9, 4, 7, 42));
    EXPECT_EQ(DiagLog::formatLine(morning, "AUTH", "refreshed"),
              "2026-03-05 09:04:07.042 AUTH refreshed");
    // The year isn't padded to four digits, while the month, day, hour and milliseconds are: 42 ms
    // above becomes "042".
    const QDateTime early(QDate(987, 12, 31), QTime(23, 59, 59, 999));
    EXPECT_EQ(DiagLog::formatLine(early, "REQ", "x"), "987-12-31 23:59:59.999 REQ x");
    // Placeholders in the message stay as they are.
    EXPECT_EQ(DiagLog::formatLine(morning, "RSP", "%1 %2"), "2026-03-05 09:04:07.042 RSP %1 %2");
}

struct ScrubCase {
    const char* label;
    QString input;
    QString expected;
};

class LogScrubberTest : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(LogScrubberTest, MasksSecrets) {
    // The whole text is compared, so everything around a masked value must come through unchanged,
    // quotes and separators included.
    EXPECT_EQ(scrubSecrets(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LogScrubberTest,
    ::testing::Values(
        ScrubCase{"bearer", "header Bearer eyJhbGci.eyJleHAi.c2ln sent", "header Bearer *** sent"},
        ScrubCase{"authorization_header", "Authorization: Bearer abc.def", "Authorization: ***"},
        ScrubCase{"json_tokens", R"({"access_token":"a.b.c","refresh_token":"r-1","user":1})",
                  R"({"access_token":"***","refresh_token":"***","user":1})"},
        ScrubCase{"json_passwords", R"({"old_password":"x\"y","new_password":"n","password": "p"})",
                  R"({"old_password":"***","new_password":"***","password": "***"})"},
        ScrubCase{"query_token", "GET ws://h:1/ws?token=eyJ.abc.def&x=1",
                  "GET ws://h:1/ws?token=***&x=1"},
        ScrubCase{"form_fields", "password=hunter2&user=bob", "password=***&user=bob"},
        ScrubCase{"number_value", R"({"password":123456})", R"({"password":***})"},
        ScrubCase{"plain_text", "onResponse /auth/profile code=0",
                  "onResponse /auth/profile code=0"},
        ScrubCase{"prose_about_passwords", "password change failed", "password change failed"}),
    [](const auto& info) { return std::string(info.param.label); });

class DiagLogFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // Each test gets its own fixture and so its own folder, which is deleted with its files when
    // the fixture goes.
    QTemporaryDir dir_;
};

TEST_F(DiagLogFileTest, AppendsOneScrubbedLinePerCall) {
    DiagLog log(path("diag_load.log"));
    log.setConsoleEcho(false);
    log.write("AUTH", "first");
    // The line feed is written as it is, so three calls give four lines, and "lines" stands alone
    // without time or tag.
    log.write("REQ", "two\nlines");
    log.write("AUTH", R"(body {"refresh_token":"secret-r"} Bearer secret-a)");

    const QStringList lines = readAll(log.filePath()).split('\n');
    ASSERT_EQ(lines.size(), 5);  // four lines and the empty rest after the last line feed
    EXPECT_TRUE(lines[0].endsWith(" AUTH first"));
    EXPECT_TRUE(lines[1].endsWith(" REQ two"));
    EXPECT_EQ(lines[2], "lines");
    // Both values on this line contain "secret", so the one check covers the JSON field and the
    // Bearer token.
    EXPECT_FALSE(lines[3].contains("secret"));
    EXPECT_TRUE(lines[3].contains(R"("refresh_token":"***")"));
}

TEST_F(DiagLogFileTest, AMissingFolderDropsLinesUntilItExists) {
    const QString file = path("Tavrin/diag_load.log");
    DiagLog log(file);
    log.setConsoleEcho(false);
    log.write("AUTH", "dropped");
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QDir(path("Tavrin")).exists()) << "the log must not create its folder";

    ASSERT_TRUE(QDir(dir_.path()).mkdir("Tavrin"));
    // The same object is used again: a write that failed must not stop later ones.
    log.write("AUTH", "kept");
    EXPECT_TRUE(readAll(file).contains("kept"));
    EXPECT_FALSE(readAll(file).contains("dropped"));
}

TEST_F(DiagLogFileTest, RotatesOnceToDotOneInsteadOfGrowingWithoutEnd) {
    constexpr qint64 kLimit = 400;
    DiagLog log(path("diag_load.log"), kLimit);
    log.setConsoleEcho(false);
    for (int i = 0; i < 40; ++i)
        log.write("LOAD", QStringLiteral("line %1 padding padding").arg(i, 2, 10, QChar('0')));

    const QString current = readAll(log.filePath());
    const QString rotated = readAll(log.rotatedFilePath());
    EXPECT_LE(current.toUtf8().size(), kLimit);
    EXPECT_LE(rotated.toUtf8().size(), kLimit);
    EXPECT_TRUE(current.contains("line 39"));
    // The rotated file holds the lines just before the current ones; older ones are gone.
    EXPECT_FALSE(rotated.contains("line 00"));
    EXPECT_FALSE(QFile::exists(log.rotatedFilePath() + ".1"));
    // However many rotations ran, the folder holds just the current file and one rotated file.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(DiagLogFileTest, AFileLeftOverThePreviousRunsLimitIsRotatedFirst) {
    {
        // The inner scope closes the file, so all 1000 bytes are on disk before the log writes.
        QFile big(path("diag_load.log"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(1000, 'x'));
    }
    DiagLog log(path("diag_load.log"), 500);
    log.setConsoleEcho(false);
    log.write("AUTH", "fresh");
    EXPECT_TRUE(readAll(log.filePath()).endsWith("AUTH fresh\n"));
    // The old file is moved whole, not cut down to the limit of 500.
    EXPECT_EQ(readAll(log.rotatedFilePath()).size(), 1000);
}

}  // namespace
}  // namespace app
