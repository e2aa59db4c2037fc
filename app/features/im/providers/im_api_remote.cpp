/*
 * Forwards the IM requests to whichever ImApi the lookup returns at that moment. Bytes to upload
 * are first written to a temporary file on a pool thread, then sent as the same multipart request
 * that an upload from a path makes. The uploads are coroutines that keep what they need in their
 * own frame; the other requests hand back the API's task directly.
 */
#include "features/im/providers/im_api_remote.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QTemporaryFile>
#include <QThreadPool>
#include <memory>
#include <stdexcept>

#include "engine/state/provider_container.h"

namespace app {

namespace {

constexpr auto kUploadField = "file";

// Writes |bytes| to |path| on a pool thread; the future tells whether every byte was written.
QFuture<bool> writeFileInBackground(QString path, QByteArray bytes) {
    // QPromise cannot be copied; the shared pointer lets a copyable lambda hold it and keeps it
    // alive until the write ends.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, path = std::move(path), bytes = std::move(bytes)] {
            QFile file(path);
            // Opening, writing and flushing must all succeed: 10 of 12 bytes written gives false.
            const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                            file.write(bytes) == bytes.size() && file.flush();
            // The result has to be added before finish(), which releases the waiting coroutine.
            promise->addResult(ok);
            promise->finish();
        });
    return future;
}

}  // namespace

const engine::Provider<ImRemote> imRemoteProvider{
    [](engine::Ref& ref) {
        return std::make_shared<ImApiRemote>(
            [&ref]() -> ImApi& { return ref.read(imApiProvider); });
    },
    {.name = QStringLiteral("imRemote")}};

ImApiRemote::ImApiRemote(ApiSource api) : api_(std::move(api)) {}

QCoro::Task<QList<ConversationModel>> ImApiRemote::listConversations() {
    return api_().listConversations();
}

QCoro::Task<bool> ImApiRemote::deleteConversationForMe(qint64 id) {
    return api_().deleteConversationForMe(id);
}

QCoro::Task<QList<ConversationMemberModel>> ImApiRemote::listMembers(qint64 conversationId) {
    return api_().listMembers(conversationId);
}

QCoro::Task<ImMessageHistory> ImApiRemote::listMessages(qint64 conversationId, int pageSize,
                                                        ImHistoryCursor cursor) {
    return api_().listMessages(conversationId, pageSize, cursor);
}

QCoro::Task<bool> ImApiRemote::deleteMessage(qint64 id) {
    return api_().deleteMessage(id);
}

QCoro::Task<bool> ImApiRemote::revokeMessage(qint64 id) {
    return api_().revokeMessage(id);
}

QCoro::Task<bool> ImApiRemote::isReadReceiptEnabled() {
    return api_().isReadReceiptEnabled();
}

QCoro::Task<ImUploadResult> ImApiRemote::uploadFile(QByteArray bytes, QString fileName) {
    // Only a copy of the lookup is used after the wait: this adapter may be gone by then.
    const ApiSource api = api_;
    // Lives in the coroutine frame, so the file stays on disk through both waits and is removed
    // when the frame ends, also after a throw.
    QTemporaryFile temp;
    if (!temp.open()) throw std::runtime_error("cannot create a temporary file for the upload");
    // The unique name exists only once the file has been opened; closing it keeps the name for the
    // pool thread to reopen.
    const QString path = temp.fileName();
    temp.close();
    const bool written = co_await writeFileInBackground(path, std::move(bytes));
    if (!written) throw std::runtime_error("cannot write the temporary file for the upload");
    const MultipartForm::File file{.field = QLatin1String(kUploadField),
                                   .path = path,
                                   .fileName = fileName,
                                   .contentType = {}};
    // Looked up after the write, so a client replaced in the meantime is not used.
    ImUploadResult result = co_await api().uploadFile(file);
    co_return result;
}

QCoro::Task<ImUploadResult> ImApiRemote::uploadFileFromPath(QString path, QString fileName) {
    const ApiSource api = api_;
    const MultipartForm::File file{.field = QLatin1String(kUploadField),
                                   .path = path,
                                   .fileName = fileName,
                                   .contentType = {}};
    // Awaited instead of returned, which keeps |file| alive until the request is done.
    ImUploadResult result = co_await api().uploadFile(file);
    co_return result;
}

}  // namespace app
