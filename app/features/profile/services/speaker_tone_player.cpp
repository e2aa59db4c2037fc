/*
 * Playing the tone takes a fixed path: the WAV file is put on disk, a player is created on first
 * use and prepared, an output is chosen, and the file is loaded. The player and the file path are
 * kept between calls, so a repeated play() reuses both. Because play() is a coroutine, the object
 * may be deleted while it waits.
 */
#include "features/profile/services/speaker_tone_player.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <stdexcept>

#include "engine/storage/private_files.h"
#include "engine/async/next_signal.h"
#include "features/profile/services/speaker_test_tone.h"

namespace app {

SpeakerTonePlayer::SpeakerTonePlayer(QString tonePath, QObject* parent)
    : QObject(parent),
      path_(tonePath.isEmpty() ? SpeakerTestTone::defaultPath() : std::move(tonePath)),
      ownFolder_(path_ == SpeakerTestTone::defaultPath()) {}

SpeakerTonePlayer::~SpeakerTonePlayer() {
    // The player reads the file: it goes first.
    player_.reset();
    // Stays empty until a write has succeeded, so a file this object did not write is never
    // removed.
    if (!toneFile_.isEmpty()) QFile::remove(toneFile_);
}

std::optional<QString> SpeakerTonePlayer::chooseDevice(const QList<MpvAudioDevice>& devices,
                                                       const QString& speakerId,
                                                       const QString& label) {
    // The label is tried on the whole list first, so it beats an id match that stands earlier.
    // "auto" is passed over because it lets libmpv choose and names no device.
    if (!label.isEmpty()) {
        for (const MpvAudioDevice& d : devices) {
            if (d.name.isEmpty() || d.name == QLatin1String("auto")) continue;
            if (d.description == label) return d.name;
        }
    }
    for (const MpvAudioDevice& d : devices) {
        if (d.name == speakerId) return d.name;
        // With the id "abc", the names "wasapi/abc" and "pulse/abc" match as well as "abc" itself.
        for (const char* prefix : kOutputPrefixes)
            if (d.name == QLatin1String(prefix) + speakerId) return d.name;
    }
    return std::nullopt;
}

QString SpeakerTonePlayer::ensureToneFile() {
    if (!toneFile_.isEmpty() && QFileInfo::exists(toneFile_)) return toneFile_;
    // Must come before the write, so that the folder is ready; for a caller's own path the folder
    // is left alone.
    if (ownFolder_) engine::private_files::ensureFolder(SpeakerTestTone::defaultFolder());
    SpeakerTestTone::write(path_);
    toneFile_ = path_;
    return toneFile_;
}

QCoro::Task<QList<MpvAudioDevice>> SpeakerTonePlayer::currentDevices() {
    if (!player_->audioDevices().isEmpty()) co_return player_->audioDevices();
    // With no list in time the result is empty, chooseDevice() finds nothing and the current
    // output stays.
    const auto next = co_await engine::nextSignal(player_.get(), &MpvPlayer::audioDevicesChanged,
                                                  std::chrono::milliseconds(kDeviceListWait));
    if (!next) co_return {};
    co_return *next;
}

QCoro::Task<bool> SpeakerTonePlayer::play(std::optional<QString> speakerId, QString label) {
    const QString file = ensureToneFile();
    if (!player_) player_ = std::make_unique<MpvPlayer>();
    // Turns null when the object is deleted during a wait; members may be touched only after
    // checking it.
    QPointer<SpeakerTonePlayer> self(this);
    if (!co_await player_->prepare()) throw std::runtime_error("libmpv is not available");
    if (!self) co_return false;
    if (speakerId && !speakerId->isEmpty()) {
        // A failed choice is no failure: the tone plays on the current output.
        const QList<MpvAudioDevice> devices = co_await currentDevices();
        if (!self) co_return false;
        if (const auto name = chooseDevice(devices, *speakerId, label))
            co_await player_->setAudioDevice(*name);
        if (!self) co_return false;
    }
    player_->stop();
    const MpvPlayer::OpenOutcome outcome = co_await player_->load(file);
    if (!self) co_return false;
    if (outcome == MpvPlayer::OpenOutcome::failed)
        throw std::runtime_error("the tone file could not be played");
    co_return outcome == MpvPlayer::OpenOutcome::opened;
}

}  // namespace app
