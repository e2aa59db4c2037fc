/*
 * Sends screenshots and picked files to a conversation. Both paths are coroutines that obtain the
 * data first and then meet in one upload step, which finds the chat notifier, raises the uploading
 * flag, waits for the send and reports sent() or failed(). The page, and this object with it, can
 * disappear during a wait, so each coroutine checks a guarded pointer to itself before touching
 * members again.
 */
#include "features/im/pages/chat_attachments.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <stdexcept>

#include "core/i18n/i18n.h"
#include "core/screenshot/region_capture.h"
#include "engine/async/next_signal.h"
#include "engine/state/provider_container.h"
#include "engine/state/provider_scope.h"
#include "features/im/models/message_model.h"
#include "features/im/providers/chat_notifier.h"
#include "shared/widgets/dialog_owner.h"

namespace app {
namespace {

// Entries are lower case with the dot, the form kindOf compares against.
const QStringList kImageExtensions{".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp", ".heic", ".tiff"};
const QStringList kVideoExtensions{".mp4", ".mov", ".avi", ".mkv", ".wmv", ".flv", ".webm", ".m4v"};
constexpr auto kFallbackFileName = "file";

// The system's dialog for one file of any type, window-modal without a nested event loop.
QCoro::Task<std::optional<QString>> openFileDialog(QWidget* parent) {
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The dialog can be destroyed along with its window during the wait below, so its raw pointer
    // is used afterwards only if this guard is still set.
    QPointer<QFileDialog> guard(dialog);
    // It lies on the window: a page that owns its dialogs takes it with it, unanswered.
    dialog_owner::closeWith(dialog, parent, [dialog] { dialog->reject(); });
    dialog->open();
    // Ends too when the dialog goes with its window.
    const int result =
        (co_await engine::nextSignal(dialog, &QDialog::finished)).value_or(QDialog::Rejected);
    std::optional<QString> path;
    if (guard) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().constFirst();
        // Deferred because this code may be resuming from inside the dialog's own finished signal.
        dialog->deleteLater();
    }
    co_return path;
}

int messageTypeOf(ChatAttachments::Kind kind) {
    switch (kind) {
        case ChatAttachments::Kind::image: return message_type::kImage;
        case ChatAttachments::Kind::video: return message_type::kVideo;
        // Leaves the switch so that plain files share the final return with a value outside the
        // enum.
        case ChatAttachments::Kind::file: break;
    }
    return message_type::kFile;
}

QString sendFailedText(ChatAttachments::Kind kind) {
    switch (kind) {
        case ChatAttachments::Kind::image: return tr(QStringLiteral("im.imageSendFailed"));
        case ChatAttachments::Kind::video: return tr(QStringLiteral("im.videoSendFailed"));
        case ChatAttachments::Kind::file: break;
    }
    return tr(QStringLiteral("im.fileSendFailed"));
}

}  // namespace

// The page is the QObject parent as well as the dialog parent, so destroying it destroys this
// object too. The picker and the capture are held as callables, and the coroutines run them
// without knowing how they work.
ChatAttachments::ChatAttachments(qint64 conversationId, QWidget* page)
    : QObject(page),
      conversationId_(conversationId),
      page_(page),
      picker_(openFileDialog),
      capture_([] { return startRegionCapture(); }) {}

void ChatAttachments::setConversationId(qint64 conversationId) { conversationId_ = conversationId; }

// Judges by the last extension only: "photo.JPG" is an image, "clip.mp4.zip" a file, and a name
// without a dot a file.
ChatAttachments::Kind ChatAttachments::kindOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot).toLower();
    if (extension.isEmpty()) return Kind::file;
    if (kImageExtensions.contains(extension)) return Kind::image;
    if (kVideoExtensions.contains(extension)) return Kind::video;
    return Kind::file;
}

// Local time 5 March, 14:07:09 gives "截图_0305_140709.png".
QString ChatAttachments::captureFileName(const QDateTime& localTime) {
    return QStringLiteral("截图_") + localTime.toString(QStringLiteral("MMdd_HHmmss")) +
           QStringLiteral(".png");
}

ChatNotifier* ChatAttachments::chat() const {
    // With the page gone or never given, the root container is used; null means there is no
    // container to send through.
    engine::ProviderContainer* container =
        page_ ? engine::ProviderScope::containerOf(page_) : engine::ProviderScope::root();
    if (!container) return nullptr;
    return &container->read(chatProvider(conversationId_));
}

void ChatAttachments::setUploading(bool uploading) {
    // Listeners hear about real changes only, not about setting the same state twice.
    if (uploading_ == uploading) return;
    uploading_ = uploading;
    emit uploadingChanged(uploading);
}

void ChatAttachments::takeScreenshot() {
    // Runs on its own; the guards inside keep it safe when this goes away meanwhile.
    runScreenshot();
}

void ChatAttachments::pickAnyFile() {
    // A second request while a pick is running is dropped, which prevents two dialogs at once.
    // runPick clears the flag.
    if (picking_) return;
    picking_ = true;
    runPick();
}

QCoro::Task<void> ChatAttachments::runScreenshot() {
    QPointer<ChatAttachments> self(this);
    // A copy in the coroutine's own frame keeps the callable alive if this object is destroyed
    // while the capture runs.
    const RegionCapture capture = capture_;
    std::optional<QByteArray> png;
    try {
        QCoro::Task<std::optional<QByteArray>> capturing = capture();
        png = co_await std::move(capturing);
    } catch (const std::exception&) {
        // A failed capture ends like a cancelled one, without a message.
        png.reset();
    }
    // self is tested first because reading page_ already touches this object.
    if (!self || !png || !page_) co_return;
    const QString name = captureFileName(QDateTime::currentDateTime());
    QByteArray bytes = *png;
    co_await upload(Kind::image, name, std::nullopt, std::move(bytes));
}

QCoro::Task<void> ChatAttachments::runPick() {
    QPointer<ChatAttachments> self(this);
    // Copied for the same reason as the capture: the callable has to outlive this object during
    // the wait.
    const FilePicker picker = picker_;
    QString error;
    try {
        QWidget* parent = page_.data();
        QCoro::Task<std::optional<QString>> picking = picker(parent);
        const std::optional<QString> path = co_await std::move(picking);
        if (!self) co_return;
        // A cancelled dialog gives no path, so nothing is sent or reported and control goes on to
        // clear picking_.
        if (path && !path->isEmpty()) {
            const QFileInfo info(*path);
            // The throw is caught below in this same function and becomes the failed() text, so an
            // unreadable file is turned down before an upload starts.
            if (!info.isFile() || !info.isReadable())
                throw std::runtime_error(QStringLiteral("cannot read %1").arg(*path).toStdString());
            QString name = info.fileName();
            if (name.isEmpty()) name = QLatin1String(kFallbackFileName);
            const Kind kind = kindOf(name);
            const std::optional<QString> filePath = info.absoluteFilePath();
            co_await upload(kind, name, filePath, QByteArray());
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Checked again because the upload is a second wait during which this object may have gone.
    if (!self) co_return;
    if (!error.isEmpty()) emit failed(app::tr(QStringLiteral("im.pickImageFailed"), {error}));
    // Cleared only here, so the flag covers the upload as well as the dialog and another pick is
    // ignored until both are over.
    picking_ = false;
}

// The parameters are taken by value because a coroutine keeps its own copies across a wait, while
// references could outlive what they refer to.
QCoro::Task<void> ChatAttachments::upload(Kind kind, QString name, std::optional<QString> path,
                                          QByteArray bytes) {
    QPointer<ChatAttachments> self(this);
    ChatNotifier* notifier = chat();
    // Fails before the uploading flag is raised, so no uploadingChanged is emitted for a send that
    // cannot start.
    if (!notifier) {
        emit failed(sendFailedText(kind));
        co_return;
    }
    setUploading(true);
    bool ok = false;
    const int type = messageTypeOf(kind);
    // A path selects sending from disk by type. Without one the bytes are sent as an image, which
    // is the screenshot case.
    QCoro::Task<bool> sending = path ? notifier->sendFileFromPath(*path, name, type)
                                     : notifier->sendImage(std::move(bytes), name);
    ok = co_await std::move(sending);
    if (!self) co_return;
    // Lowered before the outcome is announced, so handlers of sent() and failed() already see the
    // upload as finished.
    setUploading(false);
    if (ok) {
        emit sent();
    } else {
        emit failed(sendFailedText(kind));
    }
}

}  // namespace app
