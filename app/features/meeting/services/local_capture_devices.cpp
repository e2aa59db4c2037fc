/*
 * Prepares the rows of a capture device picker from the devices found, the sources already in the
 * meeting and the saved choice. videoInputs, audioOptions and existingSources each reduce one raw
 * list, and rows joins their results by device id. Where no microphone is known for a camera,
 * matchAudioDevice guesses one by comparing the distinctive word of both labels, which
 * normalizeDeviceName extracts. The functions work on their arguments alone and keep no state
 * between calls.
 */
#include "features/meeting/services/local_capture_devices.h"

#include <QRegularExpression>
#include <QSet>

namespace app {

namespace {

using engine::media::MediaDevice;
using engine::media::MediaDeviceKind;

// Drops single letters, digits and characters, which would be contained in too many other names.
constexpr int kMinTokenLength = 2;

// Generic words that say nothing about which device it is. They are compared with lowercased whole
// tokens, so new entries must be lowercase.
const QSet<QString>& stopWords() {
    static const QSet<QString> words{
        QStringLiteral("microphone"), QStringLiteral("audio"),  QStringLiteral("digital"),
        QStringLiteral("analog"),     QStringLiteral("interface"), QStringLiteral("capture"),
        QStringLiteral("camera"),     QStringLiteral("video"),  QStringLiteral("card"),
        QStringLiteral("usb"),        QStringLiteral("hdmi"),   QStringLiteral("hd"),
        QStringLiteral("device"),     QStringLiteral("input"),  QStringLiteral("output"),
        QStringLiteral("default"),    QStringLiteral("立体声"), QStringLiteral("声道")};
    return words;
}

}  // namespace

// Returns the longest telling word of a label, or an empty string when none is left. "HD Camera
// (Roomcam 200)" splits into hd, camera, roomcam and 200; the first two are stop words and roomcam
// is longer than 200, so the result is "roomcam".
QString LocalCaptureDevices::normalizeDeviceName(const QString& name) {
    static const QRegularExpression brackets(QStringLiteral("[（）()【】\\[\\]]"));
    // Anything but lowercase Latin letters, digits and common Chinese characters separates tokens,
    // so the text must be lowercased first.
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9\\x{4e00}-\\x{9fa5}]+"));
    QString s = name.toLower();
    s.replace(brackets, QStringLiteral(" "));
    // Chinese labels often have no spaces, so these words are cut out even inside a run; as stop
    // words they would match just when they stood alone.
    s.replace(QStringLiteral("麦克风"), QStringLiteral(" "));
    s.replace(QStringLiteral("扬声器"), QStringLiteral(" "));
    QString best;
    for (const QString& token : s.split(separators, Qt::SkipEmptyParts)) {
        if (token.size() < kMinTokenLength || stopWords().contains(token)) continue;
        if (token.size() > best.size()) best = token;  // ties: the first one stays
    }
    return best;
}

// Finds the microphone that seems to belong to a camera, or nothing. List order matters: the first
// option that fits wins, not the closest one.
std::optional<AudioDeviceOption> LocalCaptureDevices::matchAudioDevice(
    const QString& videoLabel, const QList<AudioDeviceOption>& options) {
    if (videoLabel.isEmpty() || options.isEmpty()) return std::nullopt;
    const QString key = normalizeDeviceName(videoLabel);
    // An empty key is contained in every string, so a label of generic words alone would otherwise
    // match the first usable option. The check on n below guards the other direction.
    if (key.isEmpty()) return std::nullopt;
    for (const AudioDeviceOption& option : options) {
        const QString n = normalizeDeviceName(option.label);
        if (n.isEmpty()) continue;
        // Containment is tested both ways because either label may carry the longer word:
        // "roomcam" fits "roomcam200" whichever side it is on.
        if (n.contains(key) || key.contains(n)) return option;
    }
    return std::nullopt;
}

QList<MediaDevice> LocalCaptureDevices::videoInputs(const std::optional<QList<MediaDevice>>& media) {
    QList<MediaDevice> out;
    if (!media) return out;
    QSet<QString> seen;
    for (const MediaDevice& d : *media) {
        // For a repeated device id the first entry stays, and the order of the input is kept.
        if (d.kind != MediaDeviceKind::VideoInput || seen.contains(d.deviceId)) continue;
        seen.insert(d.deviceId);
        out.append(d);
    }
    return out;
}

// The host's list has priority and the media list is a fallback; the two are never mixed in one
// result.
QList<AudioDeviceOption> LocalCaptureDevices::audioOptions(
    const std::optional<std::vector<WasapiDevice>>& host,
    const std::optional<QList<MediaDevice>>& media) {
    QList<AudioDeviceOption> out;
    if (host) {
        for (const WasapiDevice& d : *host) {
            if (d.kind() != QLatin1String(WasapiDevice::kInputKind)) continue;
            const QString id = d.deviceId().trimmed();
            if (id.isEmpty()) continue;
            out.append({id, d.label().trimmed()});
        }
    }
    // The fallback depends on usable entries, not on host being present: a host list with no input
    // device, or with blank ids alone, also leads to the media devices.
    if (!out.isEmpty() || !media) return out;
    QSet<QString> seen;
    for (const MediaDevice& d : *media) {
        if (d.kind != MediaDeviceKind::AudioInput || d.deviceId.isEmpty() ||
            seen.contains(d.deviceId))
            continue;
        seen.insert(d.deviceId);
        out.append({d.deviceId, d.label});
    }
    return out;
}

// Indexes this user's own sources by local device id, so that rows can look them up. Sources of
// other members are skipped, as their device ids belong to other computers.
QHash<QString, ExistingSource> LocalCaptureDevices::existingSources(
    const QList<CameraPlayItem>& playList, qint64 userId) {
    QHash<QString, ExistingSource> out;
    // Without a known user no source can be called one's own, so no row will be marked as
    // existing.
    if (userId == 0) return out;
    for (const CameraPlayItem& item : playList) {
        if (item.localDeviceId.isEmpty() || !item.isMine(userId)) continue;
        // insert replaces an earlier entry, so the last source in the play list wins for a
        // repeated device id.
        out.insert(item.localDeviceId, {item.name, item.localAudioDeviceId});
    }
    return out;
}

// Makes one row per video input, in the same order. devices and names grow together, so index i
// means the same device in both and in videoInputs.
LocalCaptureDevices::Rows LocalCaptureDevices::rows(const QList<MediaDevice>& videoInputs,
                                                    const QList<AudioDeviceOption>& options,
                                                    const QHash<QString, ExistingSource>& existing,
                                                    const QStringList& savedIds,
                                                    const QStringList& savedLabels) {
    const auto hasOption = [&options](const QString& id) {
        return std::any_of(options.begin(), options.end(),
                           [&id](const AudioDeviceOption& o) { return o.id == id; });
    };
    Rows out;
    for (qsizetype i = 0; i < videoInputs.size(); ++i) {
        const MediaDevice& d = videoInputs[i];
        const auto found = existing.constFind(d.deviceId);
        const bool isExisting = found != existing.constEnd();
        const qsizetype saved = savedIds.indexOf(d.deviceId);
        QString name;
        // The name in the meeting comes first, then the saved one, then the device's own label,
        // then a numbered default.
        if (isExisting && !found->name.isEmpty()) {
            // An existing source with an empty name falls through to the later choices.
            name = found->name;
        } else if (saved >= 0 && saved < savedLabels.size()) {
            name = savedLabels[saved];
        } else if (!d.label.isEmpty()) {
            name = d.label;
        } else {
            // The number is the position among all inputs, so a nameless third device gets 3 even
            // when the first two have names.
            name = QString::fromUtf8(kDefaultNamePrefix) + QString::number(i + 1);
        }
        QString audio = isExisting ? found->audioDeviceId : QString();
        if (audio.isEmpty()) {
            // Matching uses the hardware label and not the chosen name, which the user may have
            // set to anything.
            if (const auto match = matchAudioDevice(d.label, options)) audio = match->id;
        }
        // A matched id comes from options, so this concerns the id of an existing source: if it is
        // not on offer now, the row starts with no microphone, and no new match is tried.
        if (!audio.isEmpty() && !hasOption(audio)) audio.clear();
        out.devices.append({d.deviceId, d.label, isExisting, audio});
        out.names.append(name);
    }
    return out;
}

}  // namespace app
