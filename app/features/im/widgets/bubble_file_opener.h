#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include "core/utils/received_file_opener.h"
#include "features/im/models/message_model.h"

namespace app {

// Opens the file of a file message with its default application: fetched once into the user's
// private folder of received files and reused while the copy of the same address has the same
// size; a file that could run as a program is refused. The texts it shows go out as notices for
// the list to display.
class BubbleFileOpener : public QObject {
    Q_OBJECT
public:
    static constexpr int kDownloadNoticeMs = 30'000;
    static constexpr int kNoticeMs = 2'000;
    static constexpr int kRefusedNoticeMs = 5'000;

    explicit BubbleFileOpener(QObject* parent = nullptr);

    // The fetching and opening underneath, for tests to point elsewhere.
    ReceivedFileOpener& files() { return files_; }
    void setFiles(ReceivedFileOpener files) { files_ = std::move(files); }

    // Where |message|'s file is kept.
    QString localPathFor(const MessageModel& message) const;

    QCoro::Task<void> open(MessageModel message);

signals:
    void noticeRequested(const QString& text, int durationMs, bool error);
    void noticeHidden();

private:
    ReceivedFileOpener files_;
};

}  // namespace app
