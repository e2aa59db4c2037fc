#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "core/settings/wasapi_device.h"
#include "engine/media/media_device.h"

namespace app {

// One device the device test page offers. Equal when id and kind are; the label takes no part.
struct DeviceTestItem {
    QString id;
    QString label;
    QString kind;  // "videoinput", "audioinput" or "audiooutput"
    friend bool operator==(const DeviceTestItem& a, const DeviceTestItem& b) {
        return a.id == b.id && a.kind == b.kind;
    }
};

// The device test page's three lists, merged from the host's audio endpoints and the media
// client's devices. A source that failed (nullopt) adds nothing; the first item for an
// (id, kind) pair stays, so the host's label wins.
struct DeviceTestDevices {
    QList<DeviceTestItem> cameras;
    QList<DeviceTestItem> microphones;
    QList<DeviceTestItem> speakers;

    static DeviceTestDevices merge(const std::optional<std::vector<WasapiDevice>>& host,
                                   const std::optional<QList<engine::media::MediaDevice>>& media);

    // What a device shows in a list: its label, else the section label and its 1-based position.
    static QString displayLabel(const DeviceTestItem& item, const QString& sectionLabel,
                                int position);
};

}  // namespace app
