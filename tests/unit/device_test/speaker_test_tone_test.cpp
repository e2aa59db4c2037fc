/*
 * Pins down the speaker test tone at three levels: the samples it computes, the WAV bytes built
 * from them, and the file written to disk. The expected numbers are written out by hand, so a
 * change to the tone or its header shows up here. The disk tests use temporary folders or the test
 * mode of QStandardPaths, a process-wide switch that each test using it turns off at its end. The
 * link and permission tests are built on non-Windows systems. The last test covers how an output
 * device is matched to an mpv device id.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include "features/profile/services/speaker_test_tone.h"
#include "features/profile/services/speaker_tone_player.h"

namespace app::testing {
namespace {

// Samples follow the header as little-endian 16-bit values, so sample i starts 2 * i bytes after
// it. The caller must have checked the size first, as nothing here guards the read.
qint16 sampleInFile(const QByteArray& bytes, int i) {
    return qFromLittleEndian<qint16>(bytes.constData() + SpeakerTestTone::kHeaderSize + 2 * i);
}

TEST(SpeakerTestToneTest, SamplesMatchTheReferenceValues) {
    const QByteArray bytes = SpeakerTestTone::wavBytes();
    // A 44-byte header plus 39,690 samples of 2 bytes is 79,424. This is an ASSERT because the
    // reads below would run past a shorter array.
    ASSERT_EQ(bytes.size(), 79'424);
    const struct {
        int index;
        qint16 value;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {100, -16}, {3'528, 11'556}, {39'689, -1}};
    // Each value is checked twice, once as computed and once as stored, so an error in the byte
    // order or offset can be told from one in the tone. Index 39,689 is the last sample.
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerTestTone::sample(c.index), c.value) << "sample " << c.index;
        EXPECT_EQ(sampleInFile(bytes, c.index), c.value) << "file sample " << c.index;
    }
    int peak = 0;
    for (int i = 0; i < SpeakerTestTone::kSampleCount; ++i)
        peak = std::max(peak, std::abs(int(SpeakerTestTone::sample(i))));
    // About 0.6 of the 16-bit maximum: 32,767 * 0.6 is 19,660.2.
    EXPECT_EQ(peak, 19'660);
}

TEST(SpeakerTestToneTest, HeaderIsMono16BitPcmAt44100) {
    const QByteArray b = SpeakerTestTone::wavBytes();
    // The length is given explicitly because the bytes contain a zero, which would end a plain C
    // string. 38 36 01 00 read little-endian is 0x13638, or 79,416.
    EXPECT_EQ(b.left(8), QByteArray("RIFF\x38\x36\x01\x00", 8));
    EXPECT_EQ(b.mid(8, 8), QByteArray("WAVEfmt "));
    const auto u32 = [&b](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    const auto u16 = [&b](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    // The RIFF size leaves out the 8 bytes before the "WAVE" tag: 79,424 - 8.
    EXPECT_EQ(u32(4), 79'416u);
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1);
    EXPECT_EQ(u16(22), 1);
    EXPECT_EQ(u32(24), 44'100u);
    // Bytes per second: 44,100 samples of 2 bytes on one channel.
    EXPECT_EQ(u32(28), 88'200u);
    EXPECT_EQ(u16(32), 2);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(b.mid(36, 4), QByteArray("data"));
    // The data size counts the samples alone: 79,424 - 44.
    EXPECT_EQ(u32(40), 79'380u);
}

TEST(SpeakerTestToneTest, WriteReplacesTheFileAndFailsOnABadFolder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(SpeakerTestTone::kFileName));
    {
        // The inner scope closes the file, so the old contents are on disk before the tone
        // replaces them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents that are longer than nothing");
    }
    SpeakerTestTone::write(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), SpeakerTestTone::wavBytes());
    // The subfolder does not exist, and write must report that by throwing instead of creating it.
    EXPECT_THROW(SpeakerTestTone::write(dir.filePath("missing/speaker_test.wav")),
                 std::runtime_error);
    EXPECT_TRUE(SpeakerTestTone::defaultPath().endsWith("speaker_test.wav"));
}

#if !defined(Q_OS_WIN)
// A file of someone else's that a planted link points at: "keep" in |dir|.
QString plantVictim(const QTemporaryDir& dir) {
    const QString victim = dir.filePath("victim");
    QFile f(victim);
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one. The file closes as the function returns, so the caller finds
    // "keep" on disk.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    return victim;
}

// A link planted where the tone goes is replaced, not followed; the tone is the user's alone and
// never lies in the shared temporary folder.
TEST(SpeakerTestToneTest, APlantedLinkIsNotFollowedAndTheToneIsPrivate) {
    QTemporaryDir dir;
    const QString victim = plantVictim(dir);
    const QString path = dir.filePath(QLatin1String(SpeakerTestTone::kFileName));
    ASSERT_TRUE(QFile::link(victim, path));
    SpeakerTestTone::write(path);
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Had write opened the path through the link, the tone would have landed here.
    EXPECT_EQ(kept.readAll(), "keep");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(path).size(), SpeakerTestTone::kFileSize);
    // permissions() can also report the current user's rights as separate flags, so this mask
    // limits the comparison to owner, group and other.
    const auto anyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(path).permissions() & anyone, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Both sides are asked for before test mode is switched on. Turning it on between them would
    // compare two different cache folders.
    EXPECT_TRUE(SpeakerTestTone::defaultPath().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/')));

    // The player's own tone: a private folder, and gone with the player.
    QStandardPaths::setTestModeEnabled(true);
    QString tone;
    {
        // The player lives in its own scope so that its destructor has run before the check that
        // the tone is gone.
        SpeakerTonePlayer player;
        tone = player.ensureToneFile();
        EXPECT_EQ(tone, SpeakerTestTone::defaultPath());
        EXPECT_EQ(QFileInfo(tone).permissions() & anyone, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(QFileInfo(QFileInfo(tone).path()).permissions() & anyone,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    EXPECT_FALSE(QFileInfo::exists(tone));
    QStandardPaths::setTestModeEnabled(false);
}

// A tone a crashed run left is gone at the next start; a link planted in its place goes without
// touching what it points at.
TEST(SpeakerTestToneTest, ALeftoverToneIsRemovedAtStartWithoutFollowingALink) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    const QString victim = plantVictim(dir);
    // write throws when the folder is absent, and a link needs an existing folder too.
    ASSERT_TRUE(QDir().mkpath(SpeakerTestTone::defaultFolder()));
    const QString tone = SpeakerTestTone::defaultPath();
    SpeakerTestTone::write(tone);
    SpeakerTestTone::removeLeftover();
    EXPECT_FALSE(QFileInfo::exists(tone));

    // The name must be free for the link to be created, which the removal just above has seen to.
    ASSERT_TRUE(QFile::link(victim, tone));
    SpeakerTestTone::removeLeftover();
    // isSymLink looks at the entry itself, whereas exists() would follow the link and answer for
    // the victim.
    EXPECT_FALSE(QFileInfo(tone).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(victim));
    SpeakerTestTone::removeLeftover();  // nothing there: nothing happens
    QStandardPaths::setTestModeEnabled(false);
}
#endif

}  // namespace
}  // namespace app::testing

#include "features/profile/services/speaker_tone_player.h"

namespace app::testing {
namespace {

TEST(SpeakerTonePlayerTest, ChoosesTheOutputByDescriptionThenByName) {
    // The "auto" entry comes first and shares its description with the pulse sink, so a plain
    // first match by description would pick the wrong one.
    const QList<MpvAudioDevice> devices{{"auto", "Realtek Speakers"},
                                        {"wasapi/{id-1}", "Headset"},
                                        {"pulse/sink-2", "Realtek Speakers"},
                                        {"wasapi/{id-3}", "Monitor"}};
    const struct {
        const char* name;
        QString id, label;
        std::optional<QString> chosen;
    } cases[] = {
        {"by description, never auto", "x", "Realtek Speakers", "pulse/sink-2"},
        {"by the id behind the prefix", "{id-3}", "Unknown label", "wasapi/{id-3}"},
        {"pulse sink name", "sink-2", "", "pulse/sink-2"},
        {"the id itself", "wasapi/{id-1}", "", "wasapi/{id-1}"},
        {"nothing matches", "nope", "Nope", std::nullopt},
    };
    // For example, "{id-3}" with an unknown label finds no description, then matches what follows
    // "wasapi/" in the fourth device.
    for (const auto& c : cases)
        EXPECT_EQ(SpeakerTonePlayer::chooseDevice(devices, c.id, c.label), c.chosen) << c.name;
    EXPECT_EQ(SpeakerTonePlayer::chooseDevice({}, "x", "y"), std::nullopt);
}

}  // namespace
}  // namespace app::testing
