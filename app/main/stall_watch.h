#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace app {

// A watchdog for the UI thread during start: a short periodic timer notes the longest gap between
// its ticks (a blocked event loop delays them), and at the end of the watch the longest gap in
// milliseconds is written to a report file as one line. Off unless the benchmark asks for it.
class StallWatch : public QObject {
    Q_OBJECT
public:
    static constexpr auto kReportPathVariable = "QUENLO_STALL_REPORT";
    static constexpr std::chrono::milliseconds kTickInterval{10};
    static constexpr std::chrono::milliseconds kWatchLength{6000};
    // Gaps at least this long are marked in the start-up trace.
    static constexpr std::chrono::milliseconds kReportedGap{30};

    // Starts a watch when QUENLO_STALL_REPORT names a file; null otherwise.
    static StallWatch* startFromEnvironment(QObject* parent);

    StallWatch(QString reportPath, std::chrono::milliseconds watchLength, QObject* parent = nullptr);

    qint64 longestGapMs() const { return longestGapMs_; }
    bool isFinished() const { return finished_; }

signals:
    void finished(qint64 longestGapMs);

private:
    void tick();
    void finish();

    QString reportPath_;
    std::chrono::milliseconds watchLength_;
    QTimer ticker_;
    QElapsedTimer sinceStart_;
    qint64 lastTickMs_ = 0;
    qint64 longestGapMs_ = 0;
    bool finished_ = false;
};

}  // namespace app
