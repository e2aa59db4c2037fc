#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

#include "features/im/models/message_model.h"

namespace app {

// Opens the file of a file message with its default application: fetched once into the temporary
// folder and reused while a file of the same name and size is there. The texts it shows go out
// as notices for the list to display.
class BubbleFileOpener : public QObject {
    Q_OBJECT
public:
    static constexpr int kDownloadNoticeMs = 30'000;
    static constexpr int kNoticeMs = 2'000;

    // GETs |url| into |path| (replacing it only on success); throws on failure.
    using Downloader = std::function<QCoro::Task<void>(QString url, QString path)>;
    // Opens |path| with its default application; false when nothing can open it.
    using Launcher = std::function<bool(const QString& path)>;

    explicit BubbleFileOpener(QObject* parent = nullptr);

    void setDownloader(Downloader downloader) { downloader_ = std::move(downloader); }
    void setLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
    void setDirectory(QString directory) { directory_ = std::move(directory); }

    // Where |message|'s file is kept: the directory + the safe form of its name.
    QString localPathFor(const MessageModel& message) const;

    QCoro::Task<void> open(MessageModel message);

signals:
    void noticeRequested(const QString& text, int durationMs, bool error);
    void noticeHidden();

private:
    Downloader downloader_;
    Launcher launcher_;
    QString directory_;
};

}  // namespace app
