#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace app {

class ChatNotifier;

// The chat composer's two attachment actions: a region screenshot sent as an image, and a picked
// file sent as an image, a video or a plain file by its extension. Owned by the chat screen.
// A picked file is streamed from disk to the server, never read into memory.
class ChatAttachments : public QObject {
    Q_OBJECT
public:
    enum class Kind { image, video, file };

    // Completes with the chosen file's path, or none when the user cancelled.
    using FilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;
    // Completes with the captured PNG bytes, or none.
    using RegionCapture = std::function<QCoro::Task<std::optional<QByteArray>>()>;

    // A child of |page|, whose state container holds the chat.
    ChatAttachments(qint64 conversationId, QWidget* page);

    // The chat screen switched to another conversation.
    void setConversationId(qint64 conversationId);

    // True from the start of an upload until its result is known (the file button spins).
    bool uploading() const { return uploading_; }
    // True while a file is picked, read and sent; a second press meanwhile is ignored.
    bool picking() const { return picking_; }

    void takeScreenshot();
    void pickAnyFile();

    // Replace the system's open-file dialog and the region capture (tests).
    void setFilePicker(FilePicker picker) { picker_ = std::move(picker); }
    void setRegionCapture(RegionCapture capture) { capture_ = std::move(capture); }

    // By the lower-cased extension from the last "."; no dot is a plain file.
    static Kind kindOf(const QString& fileName);
    // "截图_MMdd_HHmmss.png" for a capture that returned at |localTime|.
    static QString captureFileName(const QDateTime& localTime);

signals:
    void uploadingChanged(bool uploading);
    // A successful upload: the chat scrolls to its end.
    void sent();
    // A red notice for the user.
    void failed(const QString& text);

private:
    QCoro::Task<void> runScreenshot();
    QCoro::Task<void> runPick();
    // One upload, reported through the signals; sends from |path| when it is set, else |bytes|.
    QCoro::Task<void> upload(Kind kind, QString name, std::optional<QString> path, QByteArray bytes);
    ChatNotifier* chat() const;
    void setUploading(bool uploading);

    qint64 conversationId_;
    QPointer<QWidget> page_;
    FilePicker picker_;
    RegionCapture capture_;
    bool uploading_ = false;
    bool picking_ = false;
};

}  // namespace app
