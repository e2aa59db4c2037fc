/*
 * Plays one local sound file at a time through a single reused QSoundEffect, so a new play() cuts
 * off the previous sound.
 */
#include "engine/notify/sound_player.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace engine {

SoundPlayer::~SoundPlayer() = default;

SoundEffectPlayer::SoundEffectPlayer() : effect_(std::make_unique<QSoundEffect>()) {}

SoundEffectPlayer::~SoundEffectPlayer() = default;

void SoundEffectPlayer::play(const QString& filePath) {
    // A missing file leaves a sound that is already playing untouched.
    if (!QFileInfo::exists(filePath)) return;
    const QUrl source = QUrl::fromLocalFile(filePath);
    effect_->stop();
    // The effect loads asynchronously and starts once loaded.
    if (effect_->source() != source) effect_->setSource(source);
    // For an unchanged source this restarts the loaded sound without reading the file again.
    effect_->play();
}

void SoundEffectPlayer::stop() { effect_->stop(); }

}  // namespace engine
