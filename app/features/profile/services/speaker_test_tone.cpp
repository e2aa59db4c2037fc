/*
 * Generates a sine test tone and packs it as a mono 16-bit PCM WAV file, built fully in memory
 * before it is written. The header sizes are computed from the same sample count that drives the
 * loop over the samples, so the two have to change together. The leftover removal works on the
 * same default path that callers can write to.
 */
#include "features/profile/services/speaker_test_tone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/storage/private_files.h"

namespace app {

namespace {

void putU32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putU16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

}  // namespace

qint16 SpeakerTestTone::sample(int i) {
    double envelope = 1.0;
    // The tone rises from 0 and falls again linearly, since an abrupt edge would be heard as a
    // click. Halfway through the fade-in the envelope is 0.5; the last sample has 1 /
    // kFadeSamples.
    if (i < kFadeSamples) {
        envelope = double(i) / kFadeSamples;
    } else if (i > kSampleCount - kFadeSamples) {
        envelope = double(kSampleCount - i) / kFadeSamples;
    }
    const double value =
        ((envelope * kAmplitude) * std::sin((double(i) / kSampleRate) * kAngularFrequency)) * 32767;
    // std::round rounds halves away from zero.
    return qint16(std::clamp(std::round(value), -32768.0, 32767.0));
}

QByteArray SpeakerTestTone::wavBytes() {
    constexpr quint32 dataSize = kSampleCount * 2;
    QByteArray out;
    out.reserve(kFileSize);
    out.append("RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes: of the 44 header bytes 36 count, plus the
    // samples.
    putU32(out, 36 + dataSize);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    putU32(out, 16);
    putU16(out, 1);  // PCM
    putU16(out, 1);  // mono
    putU32(out, kSampleRate);
    // Bytes per second, then bytes per frame and bits per sample; one channel of 2 bytes makes a
    // frame of 2.
    putU32(out, kSampleRate * 2);
    putU16(out, 2);
    putU16(out, 16);
    out.append("data", 4);
    putU32(out, dataSize);
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFF.
    for (int i = 0; i < kSampleCount; ++i) putU16(out, quint16(sample(i)));
    return out;
}

QString SpeakerTestTone::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tone");
}

QString SpeakerTestTone::defaultPath() {
    return QDir(defaultFolder()).filePath(QLatin1String(kFileName));
}

void SpeakerTestTone::write(const QString& path) {
    engine::private_files::writeNewFile(path, wavBytes());
}

void SpeakerTestTone::removeLeftover() {
    const QFileInfo folder(defaultFolder());
    // A linked folder would lead the removal to some other place, so it is left alone.
    if (!folder.isDir() || folder.isSymLink()) return;
    const QString path = defaultPath();
    // exists() follows links and is false for a dangling one, hence the separate link test.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) QFile::remove(path);
}

}  // namespace app
