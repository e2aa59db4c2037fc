/*
 * Checks two layers of screen capture: the encoder that turns an image into 24-bit BMP bytes, and
 * the channel that answers method calls by writing such files or by rounding window corners. The
 * encoder tests work on images in memory. The channel tests send calls through a hub to a
 * ScreenshotChannel whose runtime and temporary folders are redirected by environment variables,
 * then look at the reply, the files on disk and the window masks. The variables must be set before
 * the channel is built, because building it already clears out stale captures.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>
#include <chrono>

#include "host/linux/bmp_encoder.h"
#include "host/linux/screenshot_channel.h"
#include "tests/integration/host_linux/host_fixture.h"

namespace {

using engine::EncodableValue;
using host::ScreenshotChannel;

constexpr char kChannel[] = "tavrin.screenshot";

// Reads a little-endian number at a byte offset, the byte order BMP uses, whatever the order of
// the machine. The offset is not checked, so callers first make sure that the array is long
// enough.
template <typename T>
T at(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

struct SizeCase {
    int width;
    int height;
    // Bytes per row, padded up to a multiple of 4. For width 1366 the pixels take 1366 * 3 = 4098
    // bytes, so the stride is 4100.
    int stride;
    // The 54 header bytes plus stride times height. For 3 by 2 pixels a row takes 9 bytes, padded
    // to 12, which gives 54 + 2 * 12 = 78.
    int fileSize;
};

class BmpEncoderSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(BmpEncoderSizeTest, HeadersDescribeA24BitBottomUpImage) {
    const SizeCase c = GetParam();
    EXPECT_EQ(host::bmpStride(c.width), c.stride);
    QImage image(c.width, c.height, QImage::Format_RGB32);
    image.fill(Qt::black);
    const QByteArray bmp = host::encodeBmp24(image);
    // Fatal on a wrong size, because the reads below go up to byte 53 without a bounds check.
    ASSERT_EQ(bmp.size(), c.fileSize);
    EXPECT_EQ(bmp.left(2), "BM");
    EXPECT_EQ(at<quint32>(bmp, 2), static_cast<quint32>(c.fileSize));
    EXPECT_EQ(at<quint32>(bmp, 6), 0u);
    // Pixel data starts after the 14-byte file header and the 40-byte info header, 14 + 40 = 54.
    EXPECT_EQ(at<quint32>(bmp, 10), 54u);
    EXPECT_EQ(at<quint32>(bmp, 14), 40u);
    EXPECT_EQ(at<qint32>(bmp, 18), c.width);
    // A positive height is what marks the rows as stored bottom first; a negative one would mean
    // top first.
    EXPECT_EQ(at<qint32>(bmp, 22), c.height);
    EXPECT_EQ(at<quint16>(bmp, 26), 1);
    EXPECT_EQ(at<quint16>(bmp, 28), 24);
    EXPECT_EQ(at<quint32>(bmp, 30), 0u);
    EXPECT_EQ(at<quint32>(bmp, 34), static_cast<quint32>(c.stride * c.height));
    for (int offset : {38, 42, 46, 50}) EXPECT_EQ(at<quint32>(bmp, offset), 0u);
}

INSTANTIATE_TEST_SUITE_P(Screens, BmpEncoderSizeTest,
                         testing::Values(SizeCase{1920, 1080, 5760, 6220854}, SizeCase{1366, 768, 4100, 3148854},
                                         SizeCase{1, 1, 4, 58}, SizeCase{3, 2, 12, 78}));

TEST(BmpEncoderTest, RowsGoBottomFirstAsBlueGreenRedWithPadding) {
    QImage image(1, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0x11, 0x22, 0x33));  // top
    image.setPixel(0, 1, qRgb(0x44, 0x55, 0x66));  // bottom
    const QByteArray bmp = host::encodeBmp24(image);
    // One pixel takes 3 bytes and is padded to 4, so two rows add 8 bytes to the headers.
    ASSERT_EQ(bmp.size(), 54 + 8);
    // The bottom pixel 0x445566 comes first, with blue 66, green 55, red 44 and one zero byte of
    // padding.
    EXPECT_EQ(bmp.mid(54, 4), QByteArray::fromHex("66554400"));
    EXPECT_EQ(bmp.mid(58, 4), QByteArray::fromHex("33221100"));
    // A null image yields no bytes at all, not a file made of headers alone.
    EXPECT_TRUE(host::encodeBmp24(QImage()).isEmpty());
}

// Qt also reports permission bits for the current user. Masking with the owner, group and other
// bits drops those, so the permissions can be compared for equality.
constexpr auto kAnyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A folder that does not exist counts as 0, since its entry list is empty.
int countCaptures(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("tavrin_shot_*")}, QDir::Files | QDir::Hidden).size();
}

// The channel over a runtime folder and a temporary folder of the test's own.
class ScreenshotChannelTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        ASSERT_TRUE(runtime_.isValid());
        // The old values are read before they are overwritten. If an assertion above fails, the
        // list stays empty and TearDown leaves the environment alone.
        saved_ = {{"TMPDIR", qgetenv("TMPDIR")}, {"XDG_RUNTIME_DIR", qgetenv("XDG_RUNTIME_DIR")}};
        qputenv("TMPDIR", temp_.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        channel_ = std::make_unique<ScreenshotChannel>(&hub_.hub.hostSide(), [this](bool on) { flags_.push_back(on); });
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            // qgetenv returns a null array for a variable that was not set, as opposed to one set
            // to empty text. Such a variable is removed again, so that later tests in the process
            // see it as unset.
            if (value.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        }
    }

    QString captures() const { return runtime_.filePath(QStringLiteral("tavrin")); }

    std::optional<engine::MethodResponse> call(const std::string& method, const EncodableValue& arguments = {}) {
        return hub_.call(kChannel, method, arguments);
    }

    // Expects the one error reply for a failed capture: fixed code, fixed message and null
    // details. The assertion on the response is fatal only to this helper, but it keeps the lines
    // below from reading an error that is not there.
    void expectCaptureFails() {
        const auto response = call("captureScreen");
        ASSERT_TRUE(response && response->isError());
        EXPECT_EQ(response->error().code, "capture_failed");
        EXPECT_EQ(response->error().message, std::optional<std::string>("BitBlt capture failed"));
        EXPECT_TRUE(response->error().details.isNull());
    }

    QTemporaryDir temp_;
    QTemporaryDir runtime_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
    // Declared before the channel, so it is destroyed after it. The channel holds a pointer to the
    // hub's host side.
    host_test::QtHub hub_;
    std::unique_ptr<ScreenshotChannel> channel_;
    // The flags that the channel passed to its callback, in order of arrival.
    std::vector<bool> flags_;
};

TEST_F(ScreenshotChannelTest, CaptureWritesThePrimaryScreenInThePrivateRuntimeFolder) {
    const auto response = call("captureScreen");
    ASSERT_TRUE(response && response->isSuccess()) << response->describe();
    const QString path = QString::fromStdString(response->value().asString());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(captures()).absolutePath());
    // The file is readable and writable by its owner alone, and the folder adds only the owner's
    // right to enter it.
    EXPECT_EQ(QFileInfo(path).permissions() & kAnyone, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(captures()).permissions() & kAnyone,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Eight digits, an underscore and nine digits, as in tavrin_shot_20200101_000000000.bmp.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^tavrin_shot_\d{8}_\d{9}\.bmp$)"))
                    .match(QFileInfo(path).fileName())
                    .hasMatch())
        << path.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bmp = file.readAll();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Screen geometry is in device-independent units while the capture holds real pixels. At a
    // ratio of 2, a 960 by 540 geometry means a 1920 by 1080 image.
    const QSize physical = screen->geometry().size() * screen->devicePixelRatio();
    ASSERT_GE(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), "BM");
    EXPECT_EQ(at<qint32>(bmp, 18), physical.width());
    EXPECT_EQ(at<qint32>(bmp, 22), physical.height());
    EXPECT_EQ(bmp.size(), 54 + host::bmpStride(physical.width()) * physical.height());
    EXPECT_EQ(countCaptures(captures()), 1) << "nothing else is left beside it";
    EXPECT_EQ(countCaptures(temp_.path()), 0) << "nothing in the shared temporary folder";
}

// A link planted at the old name in the shared temporary folder is never followed.
TEST_F(ScreenshotChannelTest, PlantedLinksAreLeftAlone) {
    QFile target(temp_.filePath(QStringLiteral("victim")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep");
    target.close();
    const QString name = ScreenshotChannel::captureFileName();
    ASSERT_TRUE(QFile::link(target.fileName(), temp_.filePath(name)));

    const auto response = call("captureScreen");
    ASSERT_TRUE(response && response->isSuccess()) << response->describe();
    // The unchanged text shows that nothing was written through the link, and the check after it
    // shows that the link itself was not replaced.
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "keep");
    EXPECT_TRUE(QFileInfo(temp_.filePath(name)).isSymLink());
}

// A second start builds its channel before it finds the running client: that client's fresh
// capture stays, while one a crashed run left long ago (or dated ahead by a clock set back) goes.
TEST_F(ScreenshotChannelTest, ANewChannelRemovesOnlyCapturesOfACrashedRun) {
    const auto capture = [this] {
        const auto response = call("captureScreen");
        // EXPECT and not ASSERT, because a fatal assertion cannot return from a lambda that yields
        // a value. A failed capture gives an empty path.
        EXPECT_TRUE(response && response->isSuccess());
        return response && response->isSuccess() ? QString::fromStdString(response->value().asString()) : QString();
    };
    // Moves a file's modification time by a number of seconds from now, negative for the past. The
    // file must be open for setFileTime to work, and ReadWrite opens it without emptying it.
    const auto dateBy = [](const QString& path, std::chrono::seconds shift) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) &&
               file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(shift.count()),
                                QFileDevice::FileModificationTime);
    };
    const QString live = capture();
    const QString old = QDir(captures()).filePath(QStringLiteral("tavrin_shot_20200101_000000000.bmp"));
    const QString ahead = QDir(captures()).filePath(QStringLiteral("tavrin_shot_20300101_000000000.bmp"));
    ASSERT_TRUE(QFile::copy(live, old) && QFile::copy(live, ahead));
    // The three times lie one minute to either side of the limit: live is just young enough, old
    // is just too old, and ahead is too far in the future. The minute leaves room for the time the
    // test itself takes.
    ASSERT_TRUE(dateBy(live, -ScreenshotChannel::kStaleCaptureAge + std::chrono::minutes(1)));
    ASSERT_TRUE(dateBy(old, -ScreenshotChannel::kStaleCaptureAge - std::chrono::minutes(1)));
    ASSERT_TRUE(dateBy(ahead, ScreenshotChannel::kStaleCaptureAge + std::chrono::minutes(1)));

    // Resetting first destroys the old channel before the new one is built. A plain assignment
    // would build the new one first, and both would sit on the same host side for a moment.
    channel_.reset();
    channel_ = std::make_unique<ScreenshotChannel>(&hub_.hub.hostSide(), [](bool) {});
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_FALSE(QFile::exists(ahead));
}

// No private folder to be had: a plain file in its place, or a link to a folder elsewhere.
TEST_F(ScreenshotChannelTest, NoPrivateFolderFailsAndLeavesNoFile) {
    const QString elsewhere = temp_.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The working folder may already hold captures, so the count afterwards is compared with this
    // one and not with zero.
    const int inWorkingFolder = countCaptures(QDir::currentPath());
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a plain file");
        // Clears the plain file of the first pass, because QFile::link does not replace an
        // existing path.
        QFile::remove(captures());
        if (link) {
            ASSERT_TRUE(QFile::link(elsewhere, captures()));
        } else {
            QFile blocker(captures());
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        expectCaptureFails();
    }
    EXPECT_EQ(countCaptures(elsewhere), 0);
    EXPECT_EQ(countCaptures(temp_.path()), 0);
    EXPECT_EQ(countCaptures(QDir::currentPath()), inWorkingFolder) << "no file lands anywhere else either";
}

// Only a real boolean false turns the corners off. A missing argument, the text "false" and the
// number 0 all count as true, and the reply repeats the flag that was used.
TEST_F(ScreenshotChannelTest, SetRoundCornersPassesTheFlagOnAndAnswersIt) {
    struct Case {
        EncodableValue argument;
        bool flag;
    };
    for (const Case& c : std::vector<Case>{{EncodableValue(false), false},
                                           {EncodableValue(true), true},
                                           {EncodableValue(), true},
                                           {EncodableValue("false"), true},
                                           {EncodableValue(0), true}}) {
        // Each case expects exactly one flag, so those of the case before must go.
        flags_.clear();
        const auto response = call("setRoundCorners", c.argument);
        ASSERT_TRUE(response && response->isSuccess());
        EXPECT_EQ(response->value(), EncodableValue(c.flag));
        EXPECT_EQ(flags_, std::vector<bool>{c.flag});
    }
    // A method name the channel does not know gets a not-implemented reply, not an error or
    // silence.
    const auto other = call("capture");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->isNotImplemented());
}

TEST_F(ScreenshotChannelTest, RoundCornersAllShapesOnlyVisibleNormalTopLevelWindows) {
    QWidget normal, hidden, minimised, maximised;
    for (QWidget* w : {&normal, &hidden, &minimised, &maximised}) w->resize(300, 200);
    normal.show();
    minimised.showMinimized();
    maximised.showMaximized();
    // Created after its parent was shown, so it needs its own show() to be visible. That leaves
    // being a child as the reason it gets no mask.
    QWidget child(&normal);
    child.resize(50, 50);
    child.show();
    // A preset mask reveals both mistakes: rounding a hidden window on the first call, and
    // clearing its mask on the second.
    hidden.setMask(QRegion(0, 0, 10, 10));  // must stay as it is

    auto response = call("roundCornersAll", EncodableValue(true));
    ASSERT_TRUE(response && response->isSuccess());
    EXPECT_EQ(response->value(), EncodableValue(true));
    EXPECT_FALSE(normal.mask().isEmpty());
    EXPECT_EQ(hidden.mask(), QRegion(0, 0, 10, 10));
    EXPECT_TRUE(minimised.mask().isEmpty());
    EXPECT_TRUE(maximised.mask().isEmpty());
    EXPECT_TRUE(child.mask().isEmpty());
    EXPECT_TRUE(flags_.empty()) << "the main window's own flag stays";

    response = call("roundCornersAll", EncodableValue(false));
    ASSERT_TRUE(response && response->isSuccess());
    EXPECT_TRUE(normal.mask().isEmpty());
    EXPECT_EQ(hidden.mask(), QRegion(0, 0, 10, 10));
}

}  // namespace
