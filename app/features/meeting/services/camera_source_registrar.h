#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "features/meeting/models/camera_channel_item.h"

namespace app {

class CameraApi;
class DeviceSettings;
class HttpClient;

// A registration or binding the server did not accept, with the text the dialog shows.
class CameraSourceError : public std::runtime_error {
public:
    explicit CameraSourceError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Offers this computer's capture devices to a meeting: registers them with the server, attaches
// the channels the server made for them to the meeting, and only then keeps the choice in
// DeviceSettings, so that a refused request leaves the saved selection as it was. Requests go
// through the shared HTTP client (token refresh included).
class CameraSourceRegistrar {
public:
    static constexpr auto kRegisterPath = "/cameras/register-local";
    static constexpr auto kNoChannelMessage = "未找到上报的监控通道，绑定失败";
    static constexpr auto kBindRefusedMessage =
        "监控通道绑定会议失败（需通道所有者、主持人或管理员权限）";

    CameraSourceRegistrar(HttpClient& dio, CameraApi& cameras, DeviceSettings& settings);

    // POST /cameras/register-local with one entry per id. Refused (also code 0 without data):
    // ApiException; transport failures: HttpRequestError.
    QCoro::Task<QList<CameraChannelItem>> registerLocal(QStringList ids, QStringList names,
                                                        QStringList audioIds);
    // The ids of the local-device channels made for |selectedIds|, each once, in reply order.
    static QList<qint64> boundChannelIds(const QList<CameraChannelItem>& channels,
                                         const QStringList& selectedIds);
    // Attaches those channels to the meeting; CameraSourceError when there are none or the
    // server refuses.
    QCoro::Task<void> bind(qint64 meetingId, QList<CameraChannelItem> channels,
                           QStringList selectedIds);
    // Registers, binds when |meetingId| > 0, then saves the selection.
    QCoro::Task<void> save(qint64 meetingId, QStringList ids, QStringList names,
                           QStringList audioIds);

private:
    HttpClient& dio_;
    CameraApi& cameras_;
    DeviceSettings& settings_;
};

}  // namespace app
