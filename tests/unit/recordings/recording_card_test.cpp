/*
 * Checks how a recording card turns server data into what the user sees: times on the local clock,
 * badge and title text, and whether play and share are offered. The suite setup fixes the time
 * zone and prepares the screens once, before the first test, and the tests rely on both. Times,
 * badges and titles are checked through static functions; the last test builds real cards and
 * clicks them.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <ctime>

#include "features/meeting/widgets/recordings/recording_card.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

class RecordingCardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Eight hours east of UTC, so that a UTC time and the wall clock differ.
        qputenv("TZ", "Asia/Shanghai");
        // Makes the C library read TZ again; without it, a zone it had already loaded could stay
        // in use.
        tzset();
        // Static, so the directory outlasts this function: QTemporaryDir deletes its folder when
        // destroyed, and the tests run after setup returns.
        static QTemporaryDir screens;
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR), screens.path());
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }
};

TEST_F(RecordingCardTest, TimesAreShownOnTheLocalClock) {
    struct Case {
        const char* server;
        const char* shown;
    };
    // Seconds are cut off, not rounded: 09:07:59 shows as 09:07. An explicit +08:00 equals the
    // suite's zone, so that time stays as written.
    const Case cases[] = {
        {"2024-03-05 14:07:00", "2024-03-05 14:07"},  // the server's wall clock, as written
        {"2024-03-05T09:07:59", "2024-03-05 09:07"},
        {"2024-03-05T14:07:00Z", "2024-03-05 22:07"},  // UTC, on this computer's clock
        {"2024-03-05T14:07:00+08:00", "2024-03-05 14:07"},
        {"2024-12-31T20:30:00Z", "2025-01-01 04:30"},  // crosses the year
    };
    for (const Case& c : cases) {
        const auto time = RecordingModel::parseTime(QJsonValue(QString::fromLatin1(c.server)));
        // Stops the test here, because the next line dereferences the parsed time.
        ASSERT_TRUE(time) << c.server;
        EXPECT_EQ(RecordingCard::formatTime(*time), QString::fromLatin1(c.shown)) << c.server;
    }
}

TEST_F(RecordingCardTest, BadgeAndTitleFollowTheRecording) {
    struct Badge {
        int status;
        const char* key;
        QRgb color;
        QRgb background;
    };
    // Status 7 stands for a value outside 1 to 3 and expects the same badge as 2.
    const Badge badges[] = {
        {1, "meeting.recording", 0xFFF56C6C, 0xFFFEE2E2},
        {2, "record.completed", 0xFF10B981, 0xFFDCFCE7},
        {3, "record.deleted", 0xFF999999, 0xFFEFF1F4},
        {7, "record.completed", 0xFF10B981, 0xFFDCFCE7},
    };
    for (const Badge& b : badges) {
        const RecordingCard::BadgeStyle style = RecordingCard::badgeStyle(b.status);
        EXPECT_EQ(style.text, tr(QString::fromLatin1(b.key))) << b.status;
        // The comparison above would also hold if both sides fell back to the raw key.
        EXPECT_NE(style.text, QString::fromLatin1(b.key)) << "the pack has the text";
        EXPECT_EQ(style.color, b.color) << b.status;
        EXPECT_EQ(style.background, b.background) << b.status;
    }

    // The same model is filled in step by step, so each later title must win over the ones before:
    // meeting title, then file name, then the fallback with the id.
    RecordingModel r;
    r.id = 42;
    EXPECT_EQ(RecordingCard::titleOf(r), tr(QStringLiteral("record.fallbackName"), {42}));
    EXPECT_TRUE(RecordingCard::titleOf(r).contains(QStringLiteral("42")));
    r.fileName = QStringLiteral("a.mp4");
    EXPECT_EQ(RecordingCard::titleOf(r), QStringLiteral("a.mp4"));
    r.meeting.title = QStringLiteral("Weekly");
    EXPECT_EQ(RecordingCard::titleOf(r), QStringLiteral("Weekly"));
}

TEST_F(RecordingCardTest, OnlyAPlayableRecordingOffersPlayAndShare) {
    struct Case {
        int status;
        const char* fileUrl;
        bool playable;
    };
    // Playing needs both status 2 and a non-empty URL; each of the other rows breaks just one of
    // these.
    const Case cases[] = {
        {2, "/media/a.mp4", true},
        {2, "", false},
        {1, "/media/a.mp4", false},
        {3, "/media/a.mp4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        RecordingModel r;
        r.status = c.status;
        r.fileUrl = QString::fromLatin1(c.fileUrl);
        RecordingCard card(r);
        card.resize(400, 160);
        card.show();
        QSignalSpy play(&card, &RecordingCard::playRequested);
        QSignalSpy share(&card, &RecordingCard::shareRequested);
        EXPECT_EQ(card.playButton() != nullptr, c.playable);
        EXPECT_EQ(card.shareButton() != nullptr, c.playable);
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(play.count(), c.playable ? 1 : 0) << "a tap on the card";
        if (c.playable) {
            card.shareButton()->click();
            EXPECT_EQ(share.count(), 1);
            // Still 1 from the tap above, so pressing share must not also ask to play.
            EXPECT_EQ(play.count(), 1);
        }
    }
}

}  // namespace
}  // namespace app
