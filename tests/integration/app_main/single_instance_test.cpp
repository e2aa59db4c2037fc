// Two real processes of the built host program over one preference file: the second start of the
// main window hands over to the first and ends; a secondary window's start does not.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "tests/support/await.h"
#include "tests/support/child_process.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// Parts of log lines, looked up as substrings; which of them a process prints tells whether it
// opened a window or gave way to another.
constexpr auto kShownLine = "[Main] sign-in window shown";
constexpr auto kAskedLine = "[Main] another start asked for this client's window";
constexpr auto kHandedOverLine = "[Main] handed over to the running client";

// All processes of one test share home_, which lets them find each other. started_ is declared
// after it and is therefore destroyed first, before the folder is removed.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }
    // Kills outright, since no check depends on an orderly end and the home folder is thrown away
    // anyway.
    void TearDown() override {
        for (auto& [process, output] : started_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Starts the host program in the test's own home, so nothing else's client is met.
    QProcess* start(const QStringList& args = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_.path());
        env.insert("XDG_DATA_HOME", home_.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        env.insert("XDG_CACHE_HOME", home_.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUENLO_NO_ANIMATIONS", "1");
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        testing_support::killWithParent(*process);
        process->start(testing_support::buildPath(QUENLO_HOST), args);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(process->waitForStarted(10'000));
        // The list owns the process. Its growth moves the owning pointers but not the processes,
        // so pointers returned by earlier calls stay valid.
        started_.push_back({std::move(process), QString()});
        return started_.back().first.get();
    }
    // Adds what has arrived since the last call and returns everything printed so far, so a line
    // read by one check is still found by the next. The reference points into started_ and must
    // not be kept across another start().
    QString& output(QProcess* process) {
        for (auto& [p, text] : started_) {
            if (p.get() != process) continue;
            text += QString::fromUtf8(p->readAll());
            return text;
        }
        static QString none;
        return none;
    }
    // Each poll drains the pipe through output(), so a line arriving in pieces is matched once it
    // is complete.
    bool says(QProcess* process, const char* line, std::chrono::milliseconds within = 20s) {
        return waitUntil([&] { return output(process).contains(QLatin1String(line)); }, within);
    }
    bool ends(QProcess* process, std::chrono::milliseconds within = 20s) {
        return waitUntil([&] { return process->state() == QProcess::NotRunning; }, within);
    }

    QTemporaryDir home_;
    std::vector<std::pair<std::unique_ptr<QProcess>, QString>> started_;
};

TEST_F(SingleInstanceTest, ASecondStartShowsTheRunningClientAndEnds) {
    QProcess* first = start();
    // The second start must meet a client that is already up; without this wait the two would race
    // to be first.
    ASSERT_TRUE(says(first, kShownLine)) << output(first).toStdString();

    QProcess* second = start();
    ASSERT_TRUE(ends(second)) << output(second).toStdString();
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(output(second).contains(QLatin1String(kHandedOverLine)))
        << output(second).toStdString();
    EXPECT_FALSE(output(second).contains(QLatin1String(kShownLine))) << "a second window was shown";
    // Waited for, not just looked up: the first process may print its line after the second has
    // already ended.
    EXPECT_TRUE(says(first, kAskedLine)) << output(first).toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);

    // A secondary window's start is no second client: it runs its own window.
    QProcess* secondary = start({"multi_window", "7", R"({"page":"join"})"});
    // Expected to time out: the full three seconds pass with the process still alive.
    EXPECT_FALSE(ends(secondary, 3s)) << output(secondary).toStdString();
    EXPECT_FALSE(output(secondary).contains(QLatin1String(kHandedOverLine)));
    // The one request came from the second start; a count of two would mean the secondary start
    // had asked as well.
    EXPECT_EQ(output(first).count(QLatin1String(kAskedLine)), 1);
}

TEST_F(SingleInstanceTest, AClientThatIsGoneLeavesTheNextStartToRun) {
    QProcess* first = start();
    ASSERT_TRUE(says(first, kShownLine)) << output(first).toStdString();
    // Killed outright: its lock and its socket stay behind.
    ::kill(pid_t(first->processId()), SIGKILL);
    // The next start must not overlap with the dying process, or it could still find a live
    // client.
    ASSERT_TRUE(ends(first));

    QProcess* next = start();
    EXPECT_TRUE(says(next, kShownLine)) << output(next).toStdString();
    EXPECT_FALSE(output(next).contains(QLatin1String(kHandedOverLine)));
    EXPECT_EQ(next->state(), QProcess::Running);
}

}  // namespace
}  // namespace app
