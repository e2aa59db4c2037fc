/*
 * Checks the page shown after a meeting ends: how its length is written, and whether a recording
 * row appears with a name, a start time and a button. The tests hand the page a summary and a fake
 * lookup; the page asks the lookup only when the summary carries a recording id, and builds the
 * row from the answer. The fixture's list of asked ids shows whether that question was put. The
 * zone is set before a page is built, because the expected start is written in local time.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QCoroTimer>
#include <ctime>

#include "features/meeting/pages/meeting_end_page.h"
#include "features/meeting/pages/meeting_end_recording.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

const QString kScreens = testing_support::buildPath(QUENLO_SCREENS_DIR);

class MeetingEndPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A zone away from UTC, so a time left in UTC would show.
        qputenv("TZ", "Asia/Shanghai");
        // qputenv changes only the environment; tzset makes the C library read it again, so this
        // must run before a UTC start is turned into local time.
        tzset();
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR), kScreens);
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    // The model has recording set whether or not an id is given, so the id alone decides whether a
    // lookup is expected. The 3725 seconds are the meeting's own length.
    static MeetingEndPage::Summary summary(std::optional<qint64> recordingId = std::nullopt) {
        MeetingModel meeting;
        meeting.id = 42;
        meeting.title = QStringLiteral("Weekly");
        meeting.recording = 1;
        return {QStringLiteral("Weekly"), 7, 3725, meeting, recordingId};
    }
    // The recording lasts 3700 seconds, not the summary's 3725, so a row that took its length from
    // the recording would read 1:01:40 and fail.
    static QJsonObject recordingJson(int status = 2) {
        return {{"id", 9},
                {"meeting_id", 42},
                {"file_name", QStringLiteral("weekly-sync-20260305.mp4")},
                {"duration_seconds", 3700},
                {"status", status},
                {"started_at", QStringLiteral("2026-03-05T01:07:00Z")}};
    }
    // A lookup that answers with |reply| and counts its calls.
    MeetingEndPage::RecordingLookup lookup(std::optional<RecordingModel> reply) {
        return [this, reply](qint64 id) -> QCoro::Task<std::optional<RecordingModel>> {
            asked_.append(id);
            co_return reply;
        };
    }
    QList<qint64> asked_;
};

// Hours appear from 3600 on and are not padded: 3725 is 1 hour, 2 minutes and 5 seconds, so
// 1:02:05. A negative length counts as zero.
TEST(MeetingEndDuration, MinutesUnderAnHourElseHours) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "00:00"},       {59, "00:59"},       {60, "01:00"},    {3599, "59:59"},
        {3600, "1:00:00"},  {3725, "1:02:05"},   {36000, "10:00:00"}, {-5, "00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(MeetingEndPage::durationText(seconds), QLatin1String(text)) << seconds;
}

// The row shows only what the server says was recorded, under the server's own name.
TEST(MeetingEndRecordingReply, OnlyAReadableLiveRecordIsShown) {
    struct Case {
        const char* what;
        int code;
        QJsonValue data;
        bool shown;
    };
    QJsonObject deleted{{"id", 9}, {"file_name", "x.mp4"}, {"status", 3}};
    QJsonObject noId{{"file_name", "x.mp4"}, {"status", 2}};
    QJsonObject badName{{"id", 9}, {"file_name", 5}};
    // A missing name is allowed, as the still recording case shows, but a name of the wrong type,
    // the number 5, makes the whole record unreadable. The refused case carries readable data, so
    // the reply code must be checked by itself.
    const Case cases[] = {
        {"completed", 0, QJsonObject{{"id", 9}, {"file_name", "a.mp4"}, {"status", 2}}, true},
        {"still recording", 0, QJsonObject{{"id", 9}, {"status", 1}}, true},
        {"deleted", 0, deleted, false},
        {"refused", 40004, QJsonObject{{"id", 9}, {"status", 2}}, false},
        {"no data", 0, QJsonValue(), false},
        {"no id", 0, noId, false},
        {"unreadable", 0, badName, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingEndRecording::fromReply(c.code, c.data).has_value(), c.shown) << c.what;
}

TEST_F(MeetingEndPageTest, TheRecordingRowFollowsTheServersRecord) {
    const RecordingModel completed = RecordingModel::fromJson(recordingJson());
    RecordingModel unnamed = RecordingModel::fromJson(recordingJson(1));
    // Without a name the row falls back to the status text, and without a start the meta line ends
    // after the length, with no separator left over.
    unnamed.fileName.clear();
    unnamed.startedAt.reset();
    struct Case {
        const char* what;
        std::optional<qint64> recordingId;
        std::optional<RecordingModel> reply;
        bool row;
        QString name;
        QString meta;
        const char* screen;
    };
    const Case cases[] = {
        // A meeting created with recording on that never recorded: no row, nothing asked.
        {"nothing recorded", std::nullopt, completed, false, {}, {}, "meeting_end_plain"},
        {"the server knows no such recording", 9, std::nullopt, false, {}, {}, nullptr},
        // The server's name, and its start in local time (01:07 UTC is 09:07 in Shanghai).
        {"recorded", 9, completed, true, QStringLiteral("weekly-sync-20260305.mp4"),
         QStringLiteral("时长 1:02:05 · 2026-03-05 09:07"), "meeting_end_recording"},
        // Still being written: the server's status, never a name made up here.
        {"no name yet", 9, unnamed, true, unnamed.statusText(), QStringLiteral("时长 1:02:05"),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked_.clear();
        MeetingEndPage page(nullptr, summary(c.recordingId), lookup(c.reply));
        QCoreApplication::processEvents();
        EXPECT_EQ(asked_, c.recordingId ? QList<qint64>{*c.recordingId} : QList<qint64>{});
        EXPECT_EQ(page.hasRecordingRow(), c.row);
        EXPECT_EQ(page.recordingNameText(), c.name);
        EXPECT_EQ(page.recordingMetaText(), c.meta);
        if (c.screen) {
            for (const QSize size : {QSize(1100, 720), QSize(420, 760)}) {
                page.resize(size);
                page.show();
                testing_support::saveScreen(
                    page, kScreens,
                    QStringLiteral("%1_%2").arg(QLatin1String(c.screen),
                                                size.width() > 900 ? "wide" : "narrow")
                        .toUtf8()
                        .constData());
            }
        }
    }
}

TEST_F(MeetingEndPageTest, TheRecordingButtonOpensThatRecording) {
    MeetingEndPage page(nullptr, summary(9), lookup(RecordingModel::fromJson(recordingJson())));
    QCoreApplication::processEvents();
    std::optional<qint64> opened;
    // The opener is set after the page has handled the reply, so the button has to look it up when
    // clicked.
    page.setRecordingOpener([&](const RecordingModel& r) { opened = r.id; });
    ASSERT_TRUE(page.hasRecordingRow());
    QTest::mouseClick(page.recordingButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 9);
}

TEST_F(MeetingEndPageTest, ThePageGoneBeforeTheReplyIsLeftAlone) {
    bool asked = false;
    // After the wait the coroutine uses none of the lambda's captures: they live in the function
    // object, not in the coroutine's frame, and that object may be gone with the page.
    auto* page = new MeetingEndPage(nullptr, summary(9),
                                    [&](qint64) -> QCoro::Task<std::optional<RecordingModel>> {
                                        asked = true;
                                        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
                                        co_return RecordingModel::fromJson(recordingJson());
                                    });
    // The lookup has started by the time the constructor returns, so the delete happens while the
    // answer is still 50 ms away. The 120 ms wait then runs the event loop past it.
    EXPECT_TRUE(asked);
    delete page;
    QTest::qWait(120);  // the late reply must not touch the deleted page
}

}  // namespace
}  // namespace app
