#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QSoundEffect;

namespace engine {

// Plays short sounds (WAV files) one at a time; a new sound stops the one still playing.
class SoundPlayer {
public:
    virtual ~SoundPlayer();
    // Starts |filePath| and returns at once; a missing file or no audio output plays nothing.
    virtual void play(const QString& filePath) = 0;
    // Ends the sound still playing, if any.
    virtual void stop() {}
};

// The platform's audio output. The loaded sound is kept, so playing it again costs no reload.
class SoundEffectPlayer : public SoundPlayer {
public:
    SoundEffectPlayer();
    ~SoundEffectPlayer() override;
    void play(const QString& filePath) override;
    void stop() override;

private:
    std::unique_ptr<QSoundEffect> effect_;
};

}  // namespace engine
