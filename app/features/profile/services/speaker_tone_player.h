#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "shared/widgets/mpv_player.h"

namespace app {

// Plays the speaker test tone through a libmpv player of its own, on the chosen speaker.
class SpeakerTonePlayer : public QObject {
    Q_OBJECT
public:
    // How long to wait for libmpv's first list of outputs before playing on the current one.
    static constexpr std::chrono::milliseconds kDeviceListWait{1000};
    // libmpv's output names are the audio API's prefix and the endpoint's id.
    static constexpr const char* kOutputPrefixes[] = {"wasapi/", "pulse/"};

    // |tonePath| empty: the tone file in the user's own folder. The file it wrote goes with it.
    explicit SpeakerTonePlayer(QString tonePath = {}, QObject* parent = nullptr);
    ~SpeakerTonePlayer() override;

    // The output for a speaker: the first real device described as |label|, else the one named
    // after |speakerId|.
    static std::optional<QString> chooseDevice(const QList<MpvAudioDevice>& devices,
                                               const QString& speakerId, const QString& label);

    // The tone file, written again when it is missing. Throws std::runtime_error.
    QString ensureToneFile();
    // Stops what plays and starts the tone, on |speakerId|'s output when one matches (none: the
    // player's current output). True once it plays; false when a later play() took over first
    // (or the player went), which is no failure. Throws std::runtime_error when the tone cannot be
    // played.
    QCoro::Task<bool> play(std::optional<QString> speakerId, QString label);

    MpvPlayer* player() const { return player_.get(); }

private:
    QCoro::Task<QList<MpvAudioDevice>> currentDevices();

    QString path_;
    // Whether path_ lies in the default folder, which this player makes private.
    bool ownFolder_ = false;
    QString toneFile_;
    std::unique_ptr<MpvPlayer> player_;
};

}  // namespace app
