/*
 * Posts the saved capture devices to the server, once per report() call and again at each timer
 * tick after startHeartbeat(). report() does all the work that needs the object, reading three
 * parallel lists and filtering them, and then hands a finished body to the static send(), which
 * runs on its own copies. dispose() sets a flag that startHeartbeat() checks, so the timer cannot
 * come back after it.
 */
#include "features/meeting/services/local_device_reporter.h"

#include <QDebug>
#include <QJsonArray>
#include <QTimer>
#include <exception>

#include "core/network/api_response.h"
#include "core/settings/device_settings.h"
#include "core/utils/log_scrubber.h"

namespace app {

namespace {

void logFailure(const QString& why) {
    qDebug().noquote() << QLatin1String(LocalDeviceReporter::kLogPrefix) +
                              scrubSecrets(QStringLiteral("register-local failed: ") + why);
}

}  // namespace

LocalDeviceReporter::LocalDeviceReporter(HttpClient& dio, const DeviceSettings& devices,
                                         std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), dio_(&dio), devices_(devices), interval_(interval) {}

// Defined here because the header only forward-declares QTimer, and unique_ptr needs the full type
// to delete it.
LocalDeviceReporter::~LocalDeviceReporter() {
    dispose();
}

std::unique_ptr<LocalDeviceReporter> LocalDeviceReporter::create(HttpClient& dio) {
    return std::make_unique<LocalDeviceReporter>(dio, DeviceSettings::instance());
}

std::optional<QJsonObject> LocalDeviceReporter::requestBody(const QStringList& ids,
                                                            const QStringList& labels,
                                                            const QStringList& audioIds) {
    if (ids.isEmpty()) return std::nullopt;
    QJsonArray devices;
    // value() gives an empty string past the end, so shorter label or audio lists are fine: ids
    // [a, b] with labels [A] send "" as the label of b.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        devices.append(QJsonObject{{QStringLiteral("device_id"), ids[i]},
                                   {QStringLiteral("device_label"), labels.value(i)},
                                   {QStringLiteral("audio_device_id"), audioIds.value(i)}});
    }
    return QJsonObject{{QStringLiteral("devices"), devices}};
}

QCoro::Task<void> LocalDeviceReporter::report() {
    QStringList ids = devices_.monitorSources();
    QStringList labels = devices_.monitorLabels();
    QStringList audioIds = devices_.monitorAudioIds();
    if (present_) {
        // An unplugged device is not offered to the meeting; its label and sound go with it.
        for (qsizetype i = ids.size() - 1; i >= 0; --i) {
            // Going backwards keeps the positions still to visit valid after a removal. With ids
            // [a, b, c], labels [A, B] and a, c present, b and B go and [a, c], [A] remain. A
            // present list that is set but empty removes every id, so nothing is sent.
            if (present_->contains(ids.at(i))) continue;
            ids.removeAt(i);
            if (i < labels.size()) labels.removeAt(i);
            if (i < audioIds.size()) audioIds.removeAt(i);
        }
    }
    const auto body = requestBody(ids, labels, audioIds);
    if (!body) co_return;
    // Nothing of |this| is touched after this point: the reporter may go while the request runs.
    co_await send(dio_, *body);
}

QCoro::Task<void> LocalDeviceReporter::send(QPointer<HttpClient> dio, QJsonObject body) {
    if (!dio) co_return;
    // A refusal and an exception both end in the log, because the heartbeat drops the task and
    // nobody could receive an exception.
    try {
        const auto reply = co_await postRequest(*dio, QString::fromLatin1(kRegisterPath), body);
        if (!reply.isSuccess()) {
            logFailure(QStringLiteral("code %1: %2").arg(reply.code()).arg(reply.message()));
        }
    } catch (const HttpRequestError& error) {
        logFailure(error.toString());
    } catch (const std::exception& error) {
        logFailure(QString::fromUtf8(error.what()));
    }
}

void LocalDeviceReporter::startHeartbeat() {
    if (disposed_) return;
    stopHeartbeat();
    heartbeat_ = std::make_unique<QTimer>();
    heartbeat_->setInterval(interval_);
    // The first tick comes one full interval after the start, so an immediate report is up to the
    // caller.
    connect(heartbeat_.get(), &QTimer::timeout, this, [this] { report(); });
    heartbeat_->start();
}

void LocalDeviceReporter::stopHeartbeat() {
    heartbeat_.reset();
}

void LocalDeviceReporter::dispose() {
    disposed_ = true;
    stopHeartbeat();
}

bool LocalDeviceReporter::isHeartbeatRunning() const {
    return heartbeat_ && heartbeat_->isActive();
}

}  // namespace app
