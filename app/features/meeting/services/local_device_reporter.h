#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace app {

class DeviceSettings;
class HttpClient;

// Registers this computer's shared capture devices (the monitor sources of DeviceSettings, read
// at each report) with the server while a meeting room is joined: the room reports once at join,
// the heartbeat every 60 s after that. Requests go through the shared HTTP client, so an expired
// token is refreshed and the request sent again. Nothing reaches the room or the user: failures
// are logged, with secrets scrubbed.
//
// Owned by the room's notifier. dispose() (or destruction) stops the heartbeat for good; a
// request already in flight completes on its own and its outcome is only logged.
class LocalDeviceReporter : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHeartbeatInterval{60'000};
    static constexpr auto kRegisterPath = "/cameras/register-local";
    static constexpr auto kLogPrefix = "[MeetingRoom] ";

    LocalDeviceReporter(HttpClient& dio, const DeviceSettings& devices,
                        std::chrono::milliseconds interval = kHeartbeatInterval,
                        QObject* parent = nullptr);
    ~LocalDeviceReporter() override;
    // Over the run's shared client (dioProvider) and DeviceSettings::instance().
    static std::unique_ptr<LocalDeviceReporter> create(HttpClient& dio);

    // {"devices": [{"device_id", "device_label", "audio_device_id"}]}, one entry per id in order; a
    // label or audio id missing at a position is "". None when there are no ids.
    static std::optional<QJsonObject> requestBody(const QStringList& ids, const QStringList& labels,
                                                  const QStringList& audioIds);

    // Sends the devices saved now; sends nothing without devices. Never fails.
    QCoro::Task<void> report();
    // Restarts the periodic report; does nothing once disposed.
    void startHeartbeat();
    void stopHeartbeat();
    void dispose();
    // From now on only the saved devices among these are sent; until it is called, all of them.
    void setPresentDevices(QStringList deviceIds) { present_ = std::move(deviceIds); }

    bool isDisposed() const { return disposed_; }
    bool isHeartbeatRunning() const;

private:
    static QCoro::Task<void> send(QPointer<HttpClient> dio, QJsonObject body);

    QPointer<HttpClient> dio_;
    const DeviceSettings& devices_;
    const std::chrono::milliseconds interval_;
    std::unique_ptr<QTimer> heartbeat_;
    bool disposed_ = false;
    std::optional<QStringList> present_;
};

}  // namespace app
