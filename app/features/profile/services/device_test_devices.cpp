/*
 * Merges two device sources into one list without duplicates, then sorts it into cameras,
 * microphones and speakers by kind. The order of the sources matters: the host is added first, so
 * its entries come first in each list and win over equal ones from the media client.
 */
#include "features/profile/services/device_test_devices.h"

namespace app {

DeviceTestDevices DeviceTestDevices::merge(
    const std::optional<std::vector<WasapiDevice>>& host,
    const std::optional<QList<engine::media::MediaDevice>>& media) {
    QList<DeviceTestItem> all;
    const auto add = [&all](DeviceTestItem item) {
        // Equality covers id and kind, so one id may appear both as "audioinput" and as
        // "audiooutput", while a second "audioinput" with that id is dropped whatever its label.
        if (item.id.isEmpty() || item.kind.isEmpty() || all.contains(item)) return;
        all.append(std::move(item));
    };
    if (host) {
        for (const WasapiDevice& d : *host) add({d.deviceId(), d.label(), d.kind()});
    }
    if (media) {
        for (const auto& d : *media) add({d.deviceId, d.label, d.kindName()});
    }
    DeviceTestDevices out;
    for (const DeviceTestItem& item : all) {
        // An item of any other kind is left out.
        if (item.kind == QLatin1String("videoinput")) out.cameras.append(item);
        else if (item.kind == QLatin1String("audioinput")) out.microphones.append(item);
        else if (item.kind == QLatin1String("audiooutput")) out.speakers.append(item);
    }
    return out;
}

QString DeviceTestDevices::displayLabel(const DeviceTestItem& item, const QString& sectionLabel,
                                        int position) {
    if (!item.label.isEmpty()) return item.label;
    return sectionLabel + QLatin1Char(' ') + QString::number(position);
}

}  // namespace app
