#include "main/stall_watch.h"

#include "engine/core/startup_trace.h"
#include "engine/storage/private_files.h"

#include <QDebug>
#include <QSaveFile>
#include <QtGlobal>

namespace app {

StallWatch* StallWatch::startFromEnvironment(QObject* parent) {
    const QString path = qEnvironmentVariable(kReportPathVariable);
    if (path.isEmpty()) return nullptr;
    return new StallWatch(path, kWatchLength, parent);
}

StallWatch::StallWatch(QString reportPath, std::chrono::milliseconds watchLength, QObject* parent)
    : QObject(parent), reportPath_(std::move(reportPath)), watchLength_(watchLength) {
    // Precise, so that the ticks themselves add no slack of their own to the gaps.
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(kTickInterval);
    connect(&ticker_, &QTimer::timeout, this, &StallWatch::tick);
    sinceStart_.start();
    ticker_.start();
}

void StallWatch::tick() {
    const qint64 now = sinceStart_.elapsed();
    const qint64 gap = now - lastTickMs_;
    // With the start-up trace on, each long gap is put among its marks to show what it followed.
    if (gap >= kReportedGap.count()) engine::startupMark(qPrintable(QStringLiteral("UI thread blocked %1 ms").arg(gap)));
    longestGapMs_ = qMax(longestGapMs_, gap);
    lastTickMs_ = now;
    if (now >= watchLength_.count()) finish();
}

void StallWatch::finish() {
    ticker_.stop();
    finished_ = true;
    QSaveFile file(reportPath_);
    if (engine::private_files::open(file)) {
        file.write(QByteArray::number(longestGapMs_) + '\n');
        if (!file.commit()) qWarning().noquote() << "[StallWatch] cannot write" << reportPath_;
    } else {
        qWarning().noquote() << "[StallWatch] cannot write" << reportPath_ << file.errorString();
    }
    emit finished(longestGapMs_);
}

}  // namespace app
