#pragma once

#include "engine/media/media_device.h"

#include <QList>
#include <QObject>
#include <QTimer>

namespace engine::media {

// PulseAudio's microphones (sources, without the monitors of outputs) and speakers (sinks).
// The list is read on the calling thread and waits for the server at most a second; an empty
// list without a server.
QList<MediaDevice> listPulseAudioDevices();

// Tells when PulseAudio gains or loses a device, or a camera appears under /dev; changes that come
// together are told once.
class DeviceChangeWatcher : public QObject {
    Q_OBJECT
public:
    explicit DeviceChangeWatcher(QObject* parent = nullptr);
    ~DeviceChangeWatcher() override;

signals:
    void changed();

private:
    struct Pulse;
    Pulse* pulse_ = nullptr;
    QTimer debounce_;
};

}  // namespace engine::media
