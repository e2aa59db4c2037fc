/*
 * Checks a watch that measures the longest gap in the event loop over a set time, emits the figure
 * and writes it to a report file as a number and a newline. The tests hold the thread with a sleep
 * started from a timer, and waitUntil keeps the event loop turning until the watch is over. They
 * also cover a stall after the end, a report that cannot be written and the start through an
 * environment variable.
 */
#include "main/stall_watch.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <chrono>

#include "tests/support/await.h"

namespace {

using namespace std::chrono_literals;
using app::StallWatch;

// Long enough to contain the stall of the blocked case, which starts at about 100 ms and ends at
// about 280 ms.
constexpr auto kShortWatch = 400ms;
constexpr auto kFinishTimeout = 5s;

// A file that cannot be opened gives an empty result, which never equals a number followed by a
// newline, so a missing report fails the comparison.
QByteArray readReport(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

struct StallCase {
    const char* name;
    std::chrono::milliseconds block;  // how long the UI thread is held once during the watch
    // The lower bound is inclusive and the upper one exclusive.
    qint64 atLeastMs;
    qint64 belowMs;
};

class StallWatchGap : public testing::TestWithParam<StallCase> {};

TEST_P(StallWatchGap, ReportsTheLongestGapOfTheEventLoop) {
    const StallCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("stall.txt"));

    StallWatch watch(path, kShortWatch);
    // Attached before the event loop runs again, so a finish driven by a timer cannot be missed.
    QSignalSpy finished(&watch, &StallWatch::finished);
    // The timer fires in this same thread, so the sleep holds up the very event loop being
    // watched. With a block of 0 no timer is set and the loop stays idle.
    if (c.block > 0ms) QTimer::singleShot(100ms, [block = c.block] { QThread::msleep(static_cast<unsigned long>(block.count())); });
    ASSERT_TRUE(testing_support::waitUntil([&] { return watch.isFinished(); }, kFinishTimeout));

    // A sleep of 180 ms has to be reported as at least 170 and less than 600; the idle case has to
    // lie between half a tick interval and 100.
    EXPECT_GE(watch.longestGapMs(), c.atLeastMs);
    EXPECT_LT(watch.longestGapMs(), c.belowMs);
    // Fatal because first() on an empty spy would be invalid.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().toLongLong(), watch.longestGapMs());
    EXPECT_EQ(readReport(path), QByteArray::number(watch.longestGapMs()) + '\n');
}

// Generous upper bounds: the machine running the tests may be busy.
INSTANTIATE_TEST_SUITE_P(Cases, StallWatchGap,
                         testing::Values(StallCase{"idle", 0ms, StallWatch::kTickInterval.count() / 2, 100},
                                         StallCase{"blocked", 180ms, 170, 600}),
                         [](const testing::TestParamInfo<StallCase>& info) { return info.param.name; });

TEST(StallWatch, StopsTickingOnceTheWatchIsOver) {
    QTemporaryDir dir;
    StallWatch watch(dir.filePath(QStringLiteral("stall.txt")), kShortWatch);
    ASSERT_TRUE(testing_support::waitUntil([&] { return watch.isFinished(); }, kFinishTimeout));
    const qint64 reported = watch.longestGapMs();
    // A stall after the watch is none of its business and changes neither figure nor file.
    QTimer::singleShot(0ms, [] { QThread::msleep(200); });
    // Has to last longer than the 200 ms stall, or a watch that was still ticking would get no
    // chance to record it.
    QTest::qWait(300);
    EXPECT_EQ(watch.longestGapMs(), reported);
    EXPECT_EQ(readReport(dir.filePath(QStringLiteral("stall.txt"))), QByteArray::number(reported) + '\n');
}

TEST(StallWatch, AnUnwritableReportStillEndsTheWatch) {
    QTemporaryDir dir;
    // The folders are not created, so the report cannot be opened. The signal must come all the
    // same, since whoever waits for it would otherwise wait for ever.
    const QString path = dir.filePath(QStringLiteral("missing/folder/stall.txt"));
    StallWatch watch(path, kShortWatch);
    QSignalSpy finished(&watch, &StallWatch::finished);
    ASSERT_TRUE(testing_support::waitUntil([&] { return watch.isFinished(); }, kFinishTimeout));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(StallWatch, StartsOnlyWhenTheEnvironmentNamesAReport) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stall.txt"));
    // Declared after dir, so it is destroyed first and takes its child watch along before the
    // directory is removed.
    QObject owner;

    qunsetenv(StallWatch::kReportPathVariable);
    EXPECT_EQ(StallWatch::startFromEnvironment(&owner), nullptr);
    // Set but empty counts the same as not set.
    qputenv(StallWatch::kReportPathVariable, QByteArray());
    EXPECT_EQ(StallWatch::startFromEnvironment(&owner), nullptr);

    qputenv(StallWatch::kReportPathVariable, path.toUtf8());
    StallWatch* watch = StallWatch::startFromEnvironment(&owner);
    // Cleared before the assertion, which may leave the test early, so that later tests in this
    // process do not see the variable.
    qunsetenv(StallWatch::kReportPathVariable);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->parent(), &owner);
    EXPECT_FALSE(watch->isFinished());
}

}  // namespace
