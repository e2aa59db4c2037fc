#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace app {

// The short 880 Hz tone the device test page plays on the chosen speaker: 0.9 s of 16-bit mono
// PCM at 44.1 kHz with 80 ms fades, as a WAV file in a folder of the user's own.
class SpeakerTestTone {
public:
    static constexpr auto kFileName = "speaker_test.wav";
    static constexpr int kSampleRate = 44'100;
    static constexpr int kSampleCount = 39'690;
    static constexpr int kFadeSamples = 3'528;
    static constexpr double kAmplitude = 0.6;
    static constexpr double kAngularFrequency = 5529.203070318036;  // 2 pi x 880 Hz
    static constexpr int kHeaderSize = 44;
    static constexpr int kFileSize = kHeaderSize + kSampleCount * 2;

    // Sample |i| of the tone, 0 <= i < kSampleCount.
    static qint16 sample(int i);
    // The whole file, header and samples, little-endian.
    static QByteArray wavBytes();
    // "tone" in the application's cache folder; made private (0700) before the tone goes in.
    static QString defaultFolder();
    // "speaker_test.wav" in that folder.
    static QString defaultPath();
    // Writes the file at |path| as a new file only the user may read, replacing a file there and
    // never following a link. Throws std::runtime_error on failure.
    static void write(const QString& path);
    // Removes the tone a run that ended without its player's clean-up left in the default folder.
    // A link there goes itself; nothing is removed through a folder that is a link.
    static void removeLeftover();
};

}  // namespace app
