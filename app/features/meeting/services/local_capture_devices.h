#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/settings/wasapi_device.h"
#include "engine/media/media_device.h"
#include "features/meeting/models/camera_play_item.h"

namespace app {

// One video input of this computer offered as a camera source.
struct LocalDeviceItem {
    QString deviceId;
    QString label;
    bool selected = false;
    QString audioDeviceId;  // the paired audio input, empty for none
    friend bool operator==(const LocalDeviceItem&, const LocalDeviceItem&) = default;
};

// One audio input that can go with a video input.
struct AudioDeviceOption {
    QString id;  // never empty
    QString label;
    friend bool operator==(const AudioDeviceOption&, const AudioDeviceOption&) = default;
};

// What this user already shares in a meeting, by local device id.
struct ExistingSource {
    QString name;
    QString audioDeviceId;
};

// The rows of the camera-source dialog: the video inputs with their default names, the audio
// inputs, and a first guess at which audio input belongs to which video input, from their names.
// A source that failed to list is passed as nullopt and contributes nothing.
class LocalCaptureDevices {
public:
    static constexpr auto kDefaultNamePrefix = "视频源 ";

    // The longest significant word of a device name (lower case), "" when there is none.
    static QString normalizeDeviceName(const QString& name);
    // The first option whose key contains the label's key or is contained in it.
    static std::optional<AudioDeviceOption> matchAudioDevice(const QString& videoLabel,
                                                             const QList<AudioDeviceOption>& options);

    // Video inputs of the media client, each id once, in its order.
    static QList<engine::media::MediaDevice> videoInputs(
        const std::optional<QList<engine::media::MediaDevice>>& media);
    // The host's capture endpoints (trimmed, blank ids skipped); only when the host gave none,
    // the media client's audio inputs.
    static QList<AudioDeviceOption> audioOptions(
        const std::optional<std::vector<WasapiDevice>>& host,
        const std::optional<QList<engine::media::MediaDevice>>& media);
    // The user's own local-device sources of a play list. With no known user (id 0) nothing is
    // taken: a source of someone else must never pass as one's own.
    static QHash<QString, ExistingSource> existingSources(const QList<CameraPlayItem>& playList,
                                                          qint64 userId);

    struct Rows {
        QList<LocalDeviceItem> devices;
        QStringList names;  // parallel to devices: the name field's first text
    };
    // One row per video input: ticked and named after an existing source, else named after the
    // saved label, the device's label or its position; paired with the existing source's audio
    // input or the name match, dropped when the options no longer hold it.
    static Rows rows(const QList<engine::media::MediaDevice>& videoInputs,
                     const QList<AudioDeviceOption>& options,
                     const QHash<QString, ExistingSource>& existing, const QStringList& savedIds,
                     const QStringList& savedLabels);
};

}  // namespace app
