/*
 * Runs a chat's attachment sender against a test server held by the fixture, from the chosen file
 * or captured picture to the bytes stored on the server. The fixture swaps the file dialog for a
 * coroutine that returns chosen_, and gathers the payloads of message.send frames in sends_. A
 * test sets chosen_ or a capture function first, starts the action, then waits for signals and
 * frames, since upload and send finish later on the event loop. The checks compare the frame's
 * fields and the stored bytes with what went in, or look for a failure text and an unused upload
 * route.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <optional>

#include "engine/async/sleep.h"
#include "core/i18n/i18n.h"
#include "engine/state/provider_scope.h"
#include "features/im/models/message_model.h"
#include "features/im/pages/chat_attachments.h"
#include "tests/integration/im_state/im_state_server_fixture.h"
#include "tests/support/await.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// The chat of alice's group with a file picker and a region capture that the test controls.
class ChatAttachmentsTest : public ImStateServerFixture {
protected:
    void SetUp() override {
        ImStateServerFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        engine::ProviderScope::attach(&page_, container_.get());
        attachments_ = std::make_unique<ChatAttachments>(team_, &page_);
        // The picker reads chosen_ when it is called, not when it is installed, so a test may set
        // chosen_ after SetUp. It finishes without suspending.
        attachments_->setFilePicker([this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            ++dialogs_;
            const std::optional<QString> chosen = chosen_;
            co_return chosen;
        });
        connect();
    }
    void TearDown() override {
        // The object goes before the base fixture takes down what it has been working with.
        attachments_.reset();
        ImStateServerFixture::TearDown();
    }

    void connect() {
        QObject::connect(&server_, &testserver::TestServer::wsFrameReceived, &page_,
                         [this](qint64, const QString& event, const QJsonObject& data) {
                             // Other socket events are dropped, so an empty sends_ means that no
                             // message frame has arrived.
                             if (event == QLatin1String("message.send")) sends_ << data;
                         });
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(files_.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // QFile closes and flushes in its destructor on return, so the content is on disk before
        // the picker hands out the path.
        file.write(bytes);
        return path;
    }

    // The bytes the server stored for a sent file URL ("/uploads/<id>/<name>").
    QByteArray storedBytes(const QString& fileUrl) {
        // For "/uploads/7/a.png" the parts are uploads, 7 and a.png, as the empty piece before the
        // first slash is skipped, so the id sits at index 1. A shorter URL or an unknown id gives
        // an empty array, which fails the comparison instead of crashing.
        const QStringList parts = fileUrl.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() < 3) return {};
        const testserver::StoredFile* file = server_.store().file(parts.at(1).toLongLong());
        return file ? file->bytes : QByteArray();
    }

    QWidget page_;
    QTemporaryDir files_;
    std::unique_ptr<ChatAttachments> attachments_;
    // No value stands for a dialog closed without a choice.
    std::optional<QString> chosen_;
    int dialogs_ = 0;
    QList<QJsonObject> sends_;
};

struct PickCase {
    const char* name;
    const char* fileName;
    int type;
};

class PickedFileTest : public ChatAttachmentsTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickedFileTest, IsUploadedAndSentUnderItsNameWithTheKindOfItsExtension) {
    const QString fileName = QString::fromUtf8(GetParam().fileName);
    QByteArray content(300 * 1024, '\0');
    // 31 is odd, so the low byte takes 256 different values before it repeats; index 9 gives 279,
    // stored as 23. Zero and high bytes are thus part of the upload.
    for (int i = 0; i < content.size(); ++i) content[i] = char((i * 31) & 0xFF);
    chosen_ = writeFile(fileName, content);
    QSignalSpy sent(attachments_.get(), &ChatAttachments::sent);
    QSignalSpy uploading(attachments_.get(), &ChatAttachments::uploadingChanged);

    attachments_->pickAnyFile();
    EXPECT_TRUE(attachments_->picking());
    // The local signal and the server's receipt of the frame come separately, so waiting for one
    // alone could read sends_ too early.
    ASSERT_TRUE(waitUntil([&] { return sent.count() == 1 && !sends_.isEmpty(); }, 10000ms));

    EXPECT_FALSE(attachments_->picking());
    EXPECT_FALSE(attachments_->uploading());
    // One change to true and one back to false; a count of 2 rules out a flicker in between.
    ASSERT_EQ(uploading.count(), 2);
    EXPECT_TRUE(uploading.at(0).at(0).toBool());
    const QJsonObject frame = sends_.constFirst();
    EXPECT_EQ(frame.value("type").toInt(), GetParam().type);
    EXPECT_EQ(frame.value("file_name").toString(), fileName);
    EXPECT_EQ(frame.value("file_size").toInteger(), content.size());
    EXPECT_EQ(storedBytes(frame.value("file_url").toString()), content);
}

// The kind follows the text after the last dot, in either case: archive.tar.gz counts as gz and
// goes out as a plain file, while .mp4, with nothing before its dot, is still a video.
INSTANTIATE_TEST_SUITE_P(
    Names, PickedFileTest,
    ::testing::Values(PickCase{"UpperCaseImage", "photo.JPG", message_type::kImage},
                      PickCase{"UpperCaseVideo", "clip.MKV", message_type::kVideo},
                      PickCase{"LastExtensionCounts", "archive.tar.gz", message_type::kFile},
                      PickCase{"NoDot", "README", message_type::kFile},
                      PickCase{"NonAsciiImage", "截图_0703_140509.png", message_type::kImage},
                      PickCase{"DotFile", ".mp4", message_type::kVideo}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    const char* fileName;
    const char* failureKey;
};

class RefusedUploadTest : public ChatAttachmentsTest,
                          public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedUploadTest, ShowsTheKindsFailureAndAddsNoMessage) {
    server_.script("POST", "/files/upload", testserver::Script::reply(40001, "too large"));
    chosen_ = writeFile(QString::fromUtf8(GetParam().fileName), "bytes");
    QSignalSpy failed(attachments_.get(), &ChatAttachments::failed);
    // Taken before the pick, so an equal count afterwards shows that no placeholder message stays
    // in the chat.
    const qsizetype held = chat(team_).state().messages.size();

    attachments_->pickAnyFile();
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }, 10000ms));
    EXPECT_EQ(failed.at(0).at(0).toString(), tr(QString::fromUtf8(GetParam().failureKey)));
    EXPECT_FALSE(attachments_->uploading());
    EXPECT_FALSE(attachments_->picking());
    EXPECT_EQ(chat(team_).state().messages.size(), held);
    EXPECT_TRUE(sends_.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedUploadTest,
                         ::testing::Values(RefusedCase{"Image", "a.png", "im.imageSendFailed"},
                                           RefusedCase{"Video", "a.mp4", "im.videoSendFailed"},
                                           RefusedCase{"File", "a.pdf", "im.fileSendFailed"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatAttachmentsTest, AFileThatCannotBeReadIsReportedAndNothingIsUploaded) {
    // Nothing is written at this path, so the pick itself succeeds and the read is what fails.
    chosen_ = QDir(files_.path()).filePath(QStringLiteral("gone.txt"));
    QSignalSpy failed(attachments_.get(), &ChatAttachments::failed);
    attachments_->pickAnyFile();
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }, 5000ms));
    const QString expected = tr(QStringLiteral("im.pickImageFailed"), {QStringLiteral("cannot read %1").arg(*chosen_)});
    EXPECT_EQ(failed.at(0).at(0).toString(), expected);
    EXPECT_FALSE(attachments_->picking());
    EXPECT_EQ(server_.requestCount("POST", "/files/upload"), 0);
}

TEST_F(ChatAttachmentsTest, ACancelledDialogSendsNothingAndASecondPressWhilePickingIsIgnored) {
    // Unlike the fixture's picker this one suspends for 100 ms, which keeps the first dialog open
    // while the second press comes in.
    attachments_->setFilePicker([this](QWidget*) -> QCoro::Task<std::optional<QString>> {
        ++dialogs_;
        co_await engine::sleepFor(100ms);
        co_return std::nullopt;
    });
    attachments_->pickAnyFile();
    attachments_->pickAnyFile();
    ASSERT_TRUE(waitUntil([&] { return !attachments_->picking(); }, 5000ms));
    EXPECT_EQ(dialogs_, 1);
    // A request count of zero says something only after stray work has had time to reach the
    // server.
    settle();
    EXPECT_EQ(server_.requestCount("POST", "/files/upload"), 0);
}

TEST_F(ChatAttachmentsTest, ARegionCaptureIsSentAsAnImageNamedAfterTheTimeItReturned) {
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(64, 'x');
    attachments_->setRegionCapture([png]() -> QCoro::Task<std::optional<QByteArray>> {
        co_return png;
    });
    QSignalSpy sent(attachments_.get(), &ChatAttachments::sent);
    attachments_->takeScreenshot();
    ASSERT_TRUE(waitUntil([&] { return sent.count() == 1 && !sends_.isEmpty(); }, 10000ms));
    const QJsonObject frame = sends_.constFirst();
    EXPECT_EQ(frame.value("type").toInt(), message_type::kImage);
    // The name comes from the clock at run time, so only its shape is checked here; the exact
    // digits are checked with a fixed time in the last test.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^截图_\\d{4}_\\d{6}\\.png$"))
                    .match(frame.value("file_name").toString())
                    .hasMatch())
        << frame.value("file_name").toString().toStdString();
    EXPECT_EQ(storedBytes(frame.value("file_url").toString()), png);
}

TEST_F(ChatAttachmentsTest, ACancelledRegionCaptureSendsNothing) {
    attachments_->setRegionCapture([]() -> QCoro::Task<std::optional<QByteArray>> {
        co_return std::nullopt;
    });
    QSignalSpy failed(attachments_.get(), &ChatAttachments::failed);
    attachments_->takeScreenshot();
    settle();
    EXPECT_EQ(server_.requestCount("POST", "/files/upload"), 0);
    // Backing out of a capture is not a failure, so no message is raised for it.
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(attachments_->uploading());
}

TEST(ChatAttachmentsNames, ACaptureNameCarriesMonthDayAndTimeButNoYear) {
    // One-digit parts are padded with a zero: month 7 and day 3 give 0703, and 14:05:09 gives
    // 140509.
    const QDateTime at(QDate(2026, 7, 3), QTime(14, 5, 9));
    EXPECT_EQ(ChatAttachments::captureFileName(at), QStringLiteral("截图_0703_140509.png"));
}

}  // namespace
}  // namespace app::testing
